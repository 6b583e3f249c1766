#include "Library/LibraryTest.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <poll.h>
#include <random>
#include <sys/mount.h>
#include <sys/wait.h>

namespace Ravik::Test
{

namespace
{

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using ErrorKind = LibraryError::Kind;

/// What people, other programs and other set-ups do to a library.
class ForeignHands : public LibraryTest
{
protected:
    /// A library with an entry and a server.
    ForeignHands()
    {
        server().run("DO $$ BEGIN CREATE ROLE stranger LOGIN; CREATE ROLE reader LOGIN; "
                     "CREATE ROLE guarded LOGIN PASSWORD 'right'; EXCEPTION WHEN duplicate_object THEN NULL; END $$");
        join("line1", Kind::Turns);
        edit(*connect("line1", Kind::Turns), {row("recipes/a", 1, R"({"a": 1})")});
    }

    /// What a server does, in short.
    static void work(LibrarySettings const& settings)
    {
        auto const library = Library::connect(settings, caller("line1"), Kind::Following);
        static_cast<void>(library->everything());
        edit(*library, {row("mine", 2, "{}")});
    }

    /// All that is there.
    std::string content() const
    {
        return run("SELECT relname FROM pg_class JOIN pg_namespace ON pg_namespace.oid = relnamespace "
                   "WHERE nspname = 'ravik' ORDER BY relname") +
               run("SELECT head::text FROM ravik.head") + run("SELECT entries::text FROM ravik.entries ORDER BY path") +
               run("SELECT revision FROM ravik.history ORDER BY revision");
    }

    static void expect_failure(std::function<void()> const& act, ErrorKind kind, std::string const& text)
    {
        auto const failure = failure_of(act);
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->kind, kind);
        EXPECT_THAT(failure->text, HasSubstr(text));
        EXPECT_THAT(failure->text, Not(HasSubstr("\n")));
        EXPECT_THAT(failure->text, Not(HasSubstr("secret")));
    }
};

struct Case
{
    std::string what;
    std::string sql{};
    std::string told{};
    /// Behind those of the library.
    std::string settings{};
    std::string schema = "ravik";
    ErrorKind kind = ErrorKind::Refused;
};

std::vector<Case> const& cases()
{
    static std::vector<Case> const cases{
        {.what = "a row changed by hand",
         .sql = R"(UPDATE ravik.entries SET text = '{"a": 2}')",
         .told = "the row 'recipes/a'"},
        {.what = "a broken row", .sql = "UPDATE ravik.entries SET rank = 7", .told = "does not fit its checksum"},
        {.what = "an older layout",
         .sql = "UPDATE ravik.head SET layout = 0",
         .told = "has the layout 0, and this program knows 1; 'ravik library init --upgrade'"},
        {.what = "a newer layout",
         .sql = "UPDATE ravik.head SET layout = 2",
         .told = "has the layout 2, and this program knows 1; update this program"},
        {.what = "no head", .sql = "DELETE FROM ravik.head", .told = "has lost its head; put it right from a backup"},
        {.what = "a table without a column",
         .sql = "ALTER TABLE ravik.entries DROP COLUMN rank",
         .told = R"(the table "ravik".entries)"},
        {.what = "no rights",
         .told = "permission denied for schema ravik (the owner of the tables gives the user USAGE",
         .settings = "user=stranger"},
        {.what = "rights to read alone",
         .sql = "GRANT USAGE ON SCHEMA ravik TO reader; GRANT SELECT ON ALL TABLES IN SCHEMA ravik TO reader",
         .told = "permission denied for table head",
         .settings = "user=reader"},
        {.what = "rows hidden by a policy",
         .sql = "GRANT USAGE ON SCHEMA ravik TO reader; GRANT ALL ON ALL TABLES IN SCHEMA ravik TO reader; "
                "ALTER TABLE ravik.entries ENABLE ROW LEVEL SECURITY",
         .told = "row-level security",
         .settings = "user=reader"},
        {.what = "a database that is read-only",
         .sql = "ALTER DATABASE DATABASE_NAME SET default_transaction_read_only = on",
         .told = "the database is read-only; name the primary one"},
        {.what = "a schema of something else",
         .sql = "CREATE SCHEMA other; CREATE TABLE other.head (name text)",
         .told = "belongs to something else; name another schema",
         .schema = "other"},
        {.what = "no schema",
         .told = R"(there is no library in the schema "other" of the database)",
         .schema = "other"},
        {.what = "no database",
         .told = R"(database "nowhere" does not exist)",
         .settings = "dbname=nowhere",
         .kind = ErrorKind::Unreachable},
        {.what = "nobody there", .told = "Connection refused", .settings = "port=1", .kind = ErrorKind::Unreachable},
        {.what = "a wrong password",
         .told = "(the password in the pass file or service file is another one)",
         .settings = "user=guarded passfile=WRONG_PASSES",
         .kind = ErrorKind::Unreachable},
        {.what = "no password",
         .told = "the password belongs in a pass file",
         .settings = "user=guarded passfile=/dev/null",
         .kind = ErrorKind::Unreachable},
    };
    return cases;
}

class ForeignHandsTable : public ForeignHands, public ::testing::WithParamInterface<Case>
{
};

std::string replaced(std::string text, std::string const& name, std::string const& value)
{
    auto const place = text.find(name);
    return place == std::string::npos ? text : text.replace(place, name.size(), value);
}

TEST_P(ForeignHandsTable, are_told_clearly_and_lose_nothing)
{
    auto const& given = GetParam();
    TemporaryFolder const folder;
    auto const passes = folder.write("passes", "*:*:*:*:secret\n");
    fs::permissions(passes, fs::perms::owner_read | fs::perms::owner_write);
    run("SELECT 1;" + replaced(given.sql, "DATABASE_NAME", database));
    auto const before = given.what == "a table without a column" ? "" : content();
    LibrarySettings const used{settings.postgresql + " " + replaced(given.settings, "WRONG_PASSES", passes),
                               given.schema};
    ASSERT_EQ(Library::objection(used), "");
    expect_failure([&] { work(used); }, given.kind, given.told);
    EXPECT_EQ(before.empty() ? "" : content(), before);
}

INSTANTIATE_TEST_SUITE_P(Cases, ForeignHandsTable, ::testing::ValuesIn(cases()),
                         [](auto const& test)
                         {
                             auto name = test.param.what;
                             std::replace_if(
                                 name.begin(), name.end(), [](char letter) { return letter < 'A'; }, '_');
                             return name;
                         });

TEST_F(ForeignHands, a_row_deleted_by_hand_shows_in_the_sum)
{
    auto const library = connect("line1", Kind::Turns);
    edit(*library, {row("recipes/b", 2, "{}")});
    EXPECT_EQ(library->head().sum, sum_of(library->everything().rows));
    run("DELETE FROM ravik.entries WHERE path = 'recipes/a'");
    EXPECT_NE(library->head().sum, sum_of(library->everything().rows));
}

TEST_F(ForeignHands, a_library_is_made_once_and_only_where_nothing_else_stands)
{
    auto const before = content();
    EXPECT_THAT(Library::initialise(settings, false), HasSubstr("already"));
    EXPECT_THAT(Library::initialise(settings, true), HasSubstr("already"));
    EXPECT_EQ(content(), before);
    run("CREATE SCHEMA other; CREATE VIEW other.numbers AS SELECT 1; CREATE SCHEMA \"empty\"");
    expect_failure(
        [&] {
            Library::initialise({settings.postgresql, "other"}, true);
        },
        ErrorKind::Refused, "belongs to something else");
    EXPECT_THAT(Library::initialise({settings.postgresql, "empty"}, false), HasSubstr("made an empty library"));
    expect_failure(
        [&] {
            Library::initialise({settings.postgresql + " user=stranger", "new"}, false);
        },
        ErrorKind::Refused, "takes the right CREATE on the database");
    run("UPDATE ravik.head SET layout = 0");
    expect_failure([&] { Library::initialise(settings, false); }, ErrorKind::Refused, "init --upgrade");
    expect_failure([&] { Library::initialise(settings, true); }, ErrorKind::Refused, "no version of this program made");
    run("UPDATE ravik.head SET layout = 2");
    expect_failure([&] { Library::initialise(settings, true); }, ErrorKind::Refused, "update this program");
}

TEST_F(ForeignHands, what_the_environment_and_the_database_set_changes_nothing)
{
    run("ALTER DATABASE " + database + " SET search_path = other, pg_catalog");
    run("ALTER DATABASE " + database + " SET default_transaction_isolation = serializable");
    run("ALTER DATABASE " + database + " SET \"DateStyle\" = 'SQL, DMY'");
    run("ALTER DATABASE " + database + " SET \"TimeZone\" = 'Asia/Kolkata'");
    run("CREATE SCHEMA other; CREATE FUNCTION other.clock_timestamp() RETURNS timestamptz LANGUAGE sql AS "
        "$$ SELECT timestamptz '2001-01-01' $$");
    setenv("PGOPTIONS", "-c default_transaction_read_only=on", 1);
    auto const failure = failure_of([&] { work(settings); });
    unsetenv("PGOPTIONS");
    EXPECT_FALSE(failure) << failure->text;
    auto const library = connect("line1", Kind::Turns);
    edit(*library, {row("b", 3, "{}")});
    auto const records = library->news({}).records;
    ASSERT_EQ(records.size(), 3);
    EXPECT_EQ(records[1].record.time.substr(0, 10), run("SELECT to_char(now() AT TIME ZONE 'UTC', 'YYYY-MM-DD')"));
}

TEST_F(ForeignHands, a_database_that_is_not_utf8_is_refused_and_one_with_another_collation_is_none_the_worse)
{
    LibrarySettings const latin{
        server().make_database("latin_" + database, "TEMPLATE template0 ENCODING 'LATIN1' LOCALE 'C'"), "ravik"};
    expect_failure([&] { Library::initialise(latin, false); }, ErrorKind::Refused, "has the encoding LATIN1");

    LibrarySettings const sorted{
        server().make_database("sorted_" + database,
                               "TEMPLATE template0 LOCALE_PROVIDER icu ICU_LOCALE 'de-u-ks-level1'"),
        "ravik"};
    Library::initialise(sorted, false);
    auto const library = Library::connect(sorted, caller("line1"), Kind::Turns);
    for (auto const* const name : {"b", "a", "A", "ä"})
    {
        library->enter(caller(name).server);
    }
    EXPECT_THAT(library->servers(),
                ElementsAre(caller("A").server, caller("a").server, caller("b").server, caller("ä").server));
    std::vector const rows{row("ä", 1, "1"), row("a", 2, "2"), row("A", 3, "3")};
    edit(*library, rows);
    EXPECT_EQ(library->everything().rows, rows);
}

TEST_F(ForeignHands, a_disk_that_is_full_at_the_database_takes_nothing_and_goes_on_when_there_is_room)
{
    TemporaryFolder const folder;
    auto const disk = folder.path() / "disk";
    fs::create_directory(disk);
    if (mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=16m") != 0)
    {
        GTEST_SKIP() << "a disk of its own needs the right to mount one: run this as root";
    }
    auto const unmount = [](fs::path const* mounted) { umount2(mounted->c_str(), MNT_DETACH); };
    std::unique_ptr<fs::path const, decltype(unmount)> const mounted(&disk, unmount);
    fs::permissions(folder.path(), fs::perms::all);
    PostgresServer::hand_over(disk);
    PostgresServer const there;
    there.run("CREATE TABLESPACE small LOCATION '" + disk.string() + "'");
    LibrarySettings const small{there.make_database("small", "TABLESPACE small"), "ravik"};
    Library::initialise(small, false);
    auto const library = Library::connect(small, caller("line1"), Kind::Turns);
    auto const fits = row("fits", 1, "{}");
    edit(*library, {fits});
    // Nothing that could be compressed.
    auto long_text = [random = std::mt19937()]() mutable
    {
        std::string text(1900, '\0');
        std::generate(text.begin(), text.end(), [&] { return static_cast<char>('0' + random() % 64); });
        return text;
    };
    std::vector<LibraryRow> rows;
    for (int index = 2; index < 5000; ++index)
    {
        rows.push_back(row(long_text(), index, long_text()));
    }
    expect_failure([&] { edit(*library, rows); }, ErrorKind::Refused,
                   "No space left on device (make room at the database)");
    EXPECT_THAT(library->everything().rows, ElementsAre(fits));
    ASSERT_EQ(mount("tmpfs", disk.c_str(), "tmpfs", MS_REMOUNT, "size=64m"), 0);
    EXPECT_EQ(edit(*library, rows).revision, 2);
}

TEST_F(ForeignHands, a_certificate_that_nobody_vouches_for_is_refused)
{
    PostgresServer there;
    there.stop();
    auto const data = (there.folder() / "data").string();
    for (auto const* const name : {"server", "other"})
    {
        PostgresServer::run_program({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256",
                                     "-nodes", "-days", "2", "-subj", "/CN=" + std::string(name), "-addext",
                                     "subjectAltName=IP:127.0.0.1", "-keyout", data + "/" + name + ".key", "-out",
                                     data + "/" + name + ".crt"});
    }
    there.configure("ssl = on");
    there.start();
    auto const with = [&](std::string const& name)
    { return LibrarySettings{there.settings() + " sslmode=verify-full sslrootcert=" + data + "/" + name + ".crt"}; };
    expect_failure([&] { Library::initialise(with("other"), false); }, ErrorKind::Unreachable,
                   "certificate verify failed (sslrootcert=… names");
    EXPECT_THAT(Library::initialise(with("server"), false), HasSubstr("made"));
}

/// A pooler in front of the database, which gives its sessions to whoever has a transaction.
class Pooler
{
public:
    explicit Pooler(int database_port) : m_port(free_port())
    {
        if (!fs::exists(PGBOUNCER))
        {
            throw std::runtime_error("pgbouncer is missing: apt-get install --no-install-recommends pgbouncer, or "
                                     "./dev test all; then configure anew");
        }
        PostgresServer::hand_over(m_folder.path());
        auto const program = m_folder.path() / "pgbouncer";
        fs::copy_file(PGBOUNCER, program);
        auto const configuration = m_folder.write(
            "pooler.ini", "[databases]\n* = host=127.0.0.1 user=postgres port=" + std::to_string(database_port) +
                              "\n[pgbouncer]\nlisten_addr = 127.0.0.1\nlisten_port = " + std::to_string(m_port) +
                              "\nunix_socket_dir =\nauth_type = any\npool_mode = transaction\n"
                              "ignore_startup_parameters = extra_float_digits\n");
        PostgresServer::hand_over(configuration);
        m_process = PostgresServer::start_program({program, configuration}, m_folder.path() / "log", SIGKILL);
    }
    Pooler(Pooler const&) = delete;
    Pooler& operator=(Pooler const&) = delete;
    ~Pooler()
    {
        kill(m_process, SIGKILL);
        waitpid(m_process, nullptr, 0);
    }

    int port() const noexcept { return m_port; }

private:
    TemporaryFolder m_folder;
    int m_port;
    pid_t m_process;
};

TEST_F(ForeignHands, a_pooler_of_transactions_is_found_out)
{
    Pooler const pooler(server().port());
    LibrarySettings const through{
        settings.postgresql + " user=postgres dbname=" + database + " port=" + std::to_string(pooler.port()), "ravik"};
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (PQping(through.postgresql.c_str()) != PQPING_OK && std::chrono::steady_clock::now() < deadline)
    {
        poll(nullptr, 0, 10);
    }
    auto const following = Library::connect(through, caller("line1"), Kind::Following);
    auto const turns = Library::connect(through, caller("line1"), Kind::Turns);
    expect_failure([&] { following->check_notifications(*turns); }, ErrorKind::Refused,
                   "does not pass notifications on, as it is through a pooler of transactions");
    // So it is where somebody puts it there later.
    static_cast<void>(turns->begin_turn());
    turns->end_turn();
    auto const others = Library::connect(through, caller("line1"), Kind::Turns);
    expect_failure([&] { static_cast<void>(others->begin_turn()); }, ErrorKind::Refused,
                   "(what stands between gives this session to others; name the database itself)");
    // The store is free again for a link that goes to the database itself.
    EXPECT_NO_THROW(connect("line1", Kind::Following, "another process"));
}

TEST_F(ForeignHands, an_older_database_that_was_restored_does_not_know_what_came_later)
{
    PostgresServer there;
    LibrarySettings const settings_there{there.settings(), "ravik"};
    Library::initialise(settings_there, false);
    auto library = Library::connect(settings_there, caller("line1"), Kind::Turns);
    auto const kept = edit(*library, {row("a", 1, "{}")});
    there.stop();
    there.save();
    there.start();
    library = Library::connect(settings_there, caller("line1"), Kind::Turns);
    auto const lost = edit(*library, {row("a", 1, "[]")});
    there.stop();
    there.restore();
    there.start();
    library = Library::connect(settings_there, caller("line1"), Kind::Turns);
    EXPECT_FALSE(library->news(lost).is_known);
    // Nor is it known once there are as many revisions, or more.
    for (int revision = 2; revision < 4; ++revision)
    {
        edit(*library, {row("a", 1, "0")});
        EXPECT_FALSE(library->news(lost).is_known);
    }
    EXPECT_TRUE(library->news(kept).is_known);
}

TEST(LibrarySettings, that_cannot_be_used_are_told_without_their_passwords)
{
    struct Settings
    {
        std::string postgresql;
        std::string schema;
        std::string told;
    };
    std::vector<Settings> const table{
        {"", "ravik", "there is no connection string"},
        {"host=db1 hots=db2", "ravik", "\"hots\""},
        {"host=db1 password=secret", "ravik", "belongs in a pass file (passfile=…, ~/.pgpass) or a service file"},
        {"postgresql://anna:secret@db1/recipes", "ravik", "belongs in a pass file"},
        {"postgresql://anna:secret@db1/recipes?hots=1", "ravik", "can't be read; one is like"},
        {"host=db1 password secret", "ravik", "can't be read; one is like"},
        {"host=db1", "", "the name of a schema has 1 to 63 bytes"},
        {"host=db1", std::string(64, 'x'), "the name of a schema has 1 to 63 bytes"},
        {"host=db1", "pg_own", "is one of PostgreSQL's own"},
        {"host=db1,db2 dbname=recipes target_session_attrs=read-write", "Süd \"2\"", ""},
        {"postgresql://anna@db1,db2/recipes", "ravik", ""},
    };
    for (auto const& [postgresql, schema, told] : table)
    {
        SCOPED_TRACE(postgresql + " " + schema);
        auto const objection = Library::objection({postgresql, schema});
        EXPECT_EQ(objection.empty(), told.empty()) << objection;
        EXPECT_THAT(objection, HasSubstr(told));
        EXPECT_THAT(objection, Not(HasSubstr("secret")));
    }
}

} // namespace

} // namespace Ravik::Test
