#include "ServedPlant.h"

#include "Access/UserFile.h"
#include "Access/secrets.h"

#include <gtest/gtest.h>

#include <fstream>

namespace Ravik::Test
{
namespace
{

std::string repeated(std::string const& part, std::size_t count)
{
    std::string text;
    while (count-- > 0)
    {
        text += part;
    }
    return text;
}

std::string const any = "If-None-Match: *\r\n";
std::string const fresh = "Idempotency-Key: fresh\r\n";
std::string const csv = "Content-Type: text/csv\r\n";
std::string const bread = "/recipe?name=Bread";
/// What a recipe holds besides.
std::string const dough = R"({"recipeTypeName":"Dough","values":{"Speed":1.0}})";

struct Attack
{
    std::string method;
    /// With "/api/" it is the whole target.
    std::string target;
    unsigned status;
    std::string body{};
    std::string fields{};
    std::string role = "admin";
};

/// Each is answered so, nothing changes by it, and the log has nothing of a secret.
void expect_repelled(ServedPlant const& plant, std::vector<Attack> const& attacks)
{
    auto const before = plant.state();
    for (auto const& attack : attacks)
    {
        SCOPED_TRACE(attack.method + ' ' + attack.target.substr(0, 200) + '\n' + attack.fields.substr(0, 200) +
                     attack.body.substr(0, 200));
        auto const answer = plant.client(attack.role).send(attack.method, attack.target, attack.body, attack.fields);
        EXPECT_EQ(answer.status, attack.status) << answer.body.substr(0, 500);
        if (attack.method != "HEAD" && answer.status >= 400)
        {
            EXPECT_EQ(answer.field("content-type"), "application/problem+json");
            EXPECT_NE(text_in(answer), "");
            EXPECT_NE(text_in(answer, "detail"), "");
        }
    }
    EXPECT_EQ(plant.state(), before);
    for (auto const& line : plant.log.lines.all())
    {
        for (auto const& [role, token] : plant.tokens)
        {
            EXPECT_EQ(line.find(token), std::string::npos) << line;
        }
        EXPECT_EQ(line.find("s3cr3t"), std::string::npos) << line;
    }
}

TEST(Attacks, on_the_target)
{
    ServedPlant const plant;
    auto const parameters = [&](std::string const& name, std::string const& value) {
        return Attack{"GET", "/recipes?" + name + '=' + value, 400};
    };
    std::vector<Attack> attacks{
        {"GET", "/api/v1/../v1/recipes", 400},
        {"GET", "/api/v1", 404},
        {"GET", "/api/V1/recipes", 404},
        {"GET", "/history/0", 404},
        {"GET", "/history/99999999999999999999", 404},
        {"POST", "/history//revert", 404},
        {"DELETE", "/activations/1%20", 404},
        {"GET", "/activations/1", 404},
        {"GET", "/recipe", 400},
        {"GET", "/recipe?name=", 400},
        {"GET", "/recipe?name=Bread&name=Pizza", 400},
        {"GET", "/recipe?name=Bread&nome=Pizza", 400},
        {"GET", "/recipe?name=../../ravik.users", 404},
        {"GET", "/recipe?name=::Bread", 404},
        {"GET", "/recipe?name=Shared::::Roll", 404},
        {"GET", "/recipe?name=Bread::values", 404},
        {"GET", "/recipe?name=Bread[0]", 404},
        {"GET", "/recipe?name=" + repeated("a::", 3000), 404},
        {"GET", "/folder?name=Shared&list=users", 400},
        {"GET", "/members?type=Nothing", 404},
        {"GET", "/symbol?name=Line.Nothing", 404},
        {"GET", "/comparison?recipe=Bread", 400},
        {"GET", "/comparison?recipe=Bread&with=Nothing", 404},
        {"GET", "/exports?format=xml", 400},
        {"GET", "/exports?format=csv&type=Nothing", 404},
        {"GET", "/history?since=yesterday", 400},
        {"GET", "/history?cursor=x", 410},
        {"GET", "/symbols?cursor=Nothing", 410},
        {"GET", "/recipes?under=Bread", 404},
        {"GET", "/recipes?" + repeated("match=a&", 300), 400},
    };
    for (auto const* const limit : {"0", "-1", "10001", "1e2", "ten", "%201", "99999999999999999999"})
    {
        attacks.push_back(parameters("limit", limit));
    }
    for (auto const* const method : {"TRACE", "PROPFIND", "get"})
    {
        attacks.push_back({method, bread, 405});
    }
    expect_repelled(plant, attacks);
}

TEST(Attacks, on_the_body)
{
    ServedPlant const plant;
    auto client = plant.client("admin");
    auto const match = client.if_match(bread);
    auto const type_match = client.if_match("/type?name=Dough");
    auto const put = [&](std::string const& body, unsigned status) {
        return Attack{"PUT", bread, status, body, match};
    };
    auto const patched = [&](std::string const& body, unsigned status) {
        return Attack{"PATCH", bread, status, body, match};
    };
    auto const made = [&](std::string const& name, unsigned status) {
        return Attack{"PUT", "/recipe?name=" + name, status, dough, any};
    };
    auto const import = [&](std::string const& body, std::string const& query = "", std::string const& fields = "") {
        return Attack{"POST", "/imports" + query, 422, body, fields};
    };
    auto const activation = [&](std::string const& body, unsigned status, std::string const& fields = fresh) {
        return Attack{"POST", "/activations", status, body, fields};
    };
    std::vector<Attack> const attacks{
        // What is no JSON.
        put("{", 400),
        put(R"({"a":"\u0000"})", 400),
        put(R"({"values":{"Speed":1,"Speed":2}})", 400),
        put(repeated("[", 500'000), 400),
        put(R"({"values":)" + repeated("[", 200) + repeated("]", 200) + "}", 400),
        put(repeated(" ", 1'048'577), 413),
        // What is no recipe.
        put("[]", 422),
        put("{}", 422),
        put(R"({"recipeTypeName":"Dough","values":{"Speed":301}})", 422),
        // Patches that leave none.
        patched(R"({"recipeTypeName":null,"values":null})", 422),
        patched("[]", 422),
        {"PATCH", "/type?name=Dough", 422, R"({"members":null})", type_match},
        {"PATCH", "/type?name=Dough", 422, R"({"members":{"Speed":{"schema":{"pattern":"("}}}})", type_match},
        // Names.
        made("::New", 422),
        made("Bread::New", 422),
        made("Bread::values", 412),
        made("New::values", 422),
        {"POST", "/folder?name=::", 422},
        {"POST", "/folder?name=Folder::members&list=types", 422},
        {"POST", "/moves", 422, R"({"from":"recipeList::Bread","to":"recipeTypeList::Bread"})", match},
        {"POST", "/moves", 422, R"({"from":"recipeList::Bread","to":"recipeList::Bread::Deep"})", match},
        {"POST", "/moves", 422, R"({"from":"recipeList::Bread"})", match},
        // Kinds of bodies.
        {"PUT", bread, 415, dough, match + "Content-Type: text/plain\r\n"},
        {"PUT", bread, 415, dough, match + "Content-Type: \r\n"},
        {"PATCH", bread, 415, "{}", match + "Content-Type: application/json\r\n"},
        {"GET", bread, 413, "{}"},
        {"DELETE", bread, 413, "{}", match},
        {"POST", "/folder?name=New", 413, "{}"},
        // Imports.
        import("[]"),
        import(R"({"recipeList":{"Bread":{}}})"),
        import("Recipe,Speed\r\nNew,fast\r\n", "?type=Dough", csv),
        import("\xff\xfe", "?type=Dough", csv),
        {"POST", "/imports?type=Nothing", 404, "Recipe\r\n", csv},
        {"POST", "/imports", 400, "Recipe\r\n", csv},
        {"POST", "/imports?dryRun=maybe", 400, "{}"},
        {"POST", "/imports?revision=x", 400, "{}"},
        {"POST", "/moves", 422, R"({"from":"recipeList::Bread","to":"recipeList::Cake","dryrun":true})"},
        {"POST", "/imports?revision=0", 412, R"({"recipeTypeList":{"New":{"members":{}}}})"},
        // Activations and what else asks controllers.
        activation(R"({"recipe":"Bread"})", 400, ""),
        activation(R"({"recipe":"Bread"})", 400, "Idempotency-Key: \r\n"),
        activation(R"({"recipe":"Bread"})", 400, "Idempotency-Key: " + repeated("k", 256) + "\r\n"),
        activation(R"({"recipe":"Bread"})", 400, fresh + "Idempotency-Key: other\r\n"),
        activation("{}", 422),
        activation(R"({"recipe":"Bread","note":7})", 422),
        activation(R"({"recipe":"Bread","plan":"guessed"})", 409),
        activation(R"({"recipe":"Shared"})", 404),
        {"POST", "/plans", 422, R"({"recipe":null})"},
        {"POST", "/updates", 422, R"({"all":true,"recipe":"Bread"})"},
        {"POST", "/updates", 404, R"({"type":"Nothing"})"},
        {"PUT", "/symbol?name=Line.Nothing", 404, R"({"value":1})"},
        {"PUT", "/symbol?name=Line.Speed", 422, R"({"value":null})"},
        // People.
        {"POST", "/users", 422, R"({"name":"a","password":"s3cr3t","role":"viewer"})"},
        {"POST", "/users", 422, R"({"name":"a","password":"s3cr3t long","role":"root"})"},
        {"POST", "/users", 409, R"({"name":"a","password":"s3cr3t long","role":"viewer"})"},
        {"POST", "/tokens", 422, R"({"name":"t","role":"viewer","expires":0})"},
        {"POST", "/tokens", 422, R"({"name":"t","role":"viewer","expires":4294967297})"},
        {"POST", "/tokens", 422, R"({"name":"t","role":"viewer","expires":1.5})"},
        {"POST", "/tokens", 409, R"({"name":"viewer","role":"admin"})"},
        {"POST", "/session", 422, R"({"user":"a"})", "", ""},
        {"POST", "/session", 401, R"({"token":"s3cr3t"})", "", ""},
        {"POST", "/session", 413, repeated(" ", 1'048'577), "", ""},
    };
    expect_repelled(plant, attacks);
    EXPECT_EQ(client.read("/symbol?name=Line.Speed")["value"].get_double(), 0.0);
    EXPECT_EQ(client.read("/active")["active"].size(), 0U);
}

/// Adds a token that was good until a while ago.
std::string expired_token(ServedPlant& plant)
{
    auto const file = Service::users_file_of(plant.folder.path());
    auto list = Service::read_user_list(content_of(file));
    auto token = Service::random_secret();
    list.tokens.push_back({.name = "expired",
                           .role = Service::Role::Admin,
                           .hash = Service::secret_hash(token),
                           .created = "2020-01-01T00:00:00.000Z",
                           .expires = "2020-01-02T00:00:00.000Z"});
    std::ofstream(file) << Service::write_user_list(list);
    plant.restart();
    return token;
}

std::string line_of(std::string const& identity, std::string const& name)
{
    auto const begin = identity.find(name);
    return identity.substr(begin, identity.find("\r\n", begin) + 2 - begin);
}

TEST(Attacks, on_who_asks)
{
    ServedPlant plant;
    auto const expired = expired_token(plant);
    auto admin = plant.client("admin");
    auto const removed = text_in(admin.send("POST", "/tokens", R"({"name":"removed","role":"admin"})"), "token");
    ASSERT_EQ(admin.send("DELETE", "/tokens?name=removed").status, 204U);
    auto const anna = plant.user("anna", "admin");
    auto const bert = plant.user("bert", "engineer");
    auto const ended = plant.sign_in("anna");
    ASSERT_EQ(ApiClient(plant.address(), ended).send("DELETE", "/session").status, 204U);
    ASSERT_EQ(ApiClient(plant.address(), anna).get("/users").status, 200U);

    auto const host = plant.address().substr(7, plant.address().size() - 8);
    auto const port = host.substr(host.find(':') + 1);
    auto const cookie = line_of(anna, "Cookie:");
    auto const bearer = [](std::string const& token) { return "Authorization: Bearer " + token + "\r\n"; };
    auto const good = plant.identity("admin");
    std::vector<Attack> attacks;
    // By what they show, and what they are answered.
    for (auto const& [fields, status] : std::vector<std::pair<std::string, unsigned>>{
             {"", 401},
             {"Authorization: Bearer\r\n", 401},
             {bearer("guessed"), 401},
             {bearer(plant.tokens["admin"] + "x"), 401},
             {"Authorization: " + plant.tokens["admin"] + "\r\n", 401},
             {"Authorization: Basic YW5uYTpjb3JyZWN0IGhvcnNl\r\n", 401},
             {good + good, 401},
             {bearer(expired), 401},
             {bearer(removed), 401},
             {plant.identity("viewer"), 403},
             {bert, 403},
             {ended, 401},
             {cookie, 403},
             {cookie + "X-CSRF-Token: guessed\r\n", 403},
             {cookie + line_of(bert, "X-CSRF"), 403},
             {cookie + line_of(anna, "X-CSRF") + line_of(anna, "X-CSRF"), 403},
             {line_of(anna, "X-CSRF"), 401},
             {anna + cookie, 401},
             {bearer("guessed") + anna, 401},
             {"Cookie: __Host-ravik-1" + cookie.substr(cookie.find('=')) + line_of(anna, "X-CSRF"), 401},
             {"Cookie: __Host-ravik-" + port + "=guessed\r\n" + line_of(anna, "X-CSRF"), 401},
             // Another name, whatever the rest.
             {good + "Host: evil.example\r\n", 421},
             {good + "Host: localhost.evil.example\r\n", 421},
             {good + "Host: 127.evil.com\r\n", 421},
             {std::string(good).append("Host: 10.0.0.1:").append(port).append("\r\n"), 421},
             {good + "Host: \r\n", 421},
             {good + "Host: [::2]\r\n", 421},
             {good + "Host: evil.example\r\nX-Forwarded-Host: localhost\r\n", 421},
         })
    {
        attacks.push_back({"GET", "/users", status, "", fields, ""});
    }
    // A cookie without proof does not even read.
    for (auto const* const target : {"/recipes", "/recipe?name=Bread", "/session", "/metrics", "/exports", "/history"})
    {
        attacks.push_back({"GET", target, 403, "", cookie, ""});
    }
    auto const own = "http://" + host;
    for (auto const& [origin, status] : std::vector<std::pair<std::string, unsigned>>{
             {"null", 403},
             {"https://" + host, 403},
             {"http://127.0.0.1:1", 403},
             {own + ".evil.example", 403},
             {"http://evil.example", 403},
             {own + "\r\nOrigin: http://evil.example", 403},
             {"", 403},
             {own, 428},
         })
    {
        auto const field = std::string("Origin: ").append(origin).append("\r\n");
        attacks.push_back({"PUT", bread, status, dough, field + good, ""});
        auto const signing_in = status == 428 ? 401U : 403U;
        attacks.push_back({"POST", "/session", signing_in, R"({"token":"s3cr3t"})", field, ""});
    }
    // The last admin.
    attacks.push_back({"PUT", "/users?name=anna", 409, R"({"role":"engineer"})"});
    expect_repelled(plant, attacks);
    for (auto const& line : plant.log.lines.all())
    {
        for (auto const& secret :
             {expired, removed, line_of(anna, "=").substr(1, 40), std::string(ServedPlant::password)})
        {
            EXPECT_EQ(line.find(secret), std::string::npos) << line;
        }
    }
    // Foreign pages may not read what they get.
    auto const read = admin.get("/recipes", "Origin: http://evil.example\r\n");
    EXPECT_EQ(read.status, 200U);
    EXPECT_EQ(read.fields.count("access-control-allow-origin"), 0U);
}

TEST(Attacks, on_the_stream)
{
    ServedPlant plant;
    auto const anna = plant.user("anna", "admin");
    auto const bert = plant.user("bert", "viewer");
    auto const cookie = line_of(anna, "Cookie:");
    auto const token = plant.identity("viewer");
    auto const before = plant.state();
    struct Opening
    {
        std::string fields;
        unsigned status;
    };
    for (auto const& each : std::vector<Opening>{
             {"", 401},
             {"Authorization: Bearer guessed\r\n", 401},
             {cookie + "Origin: http://evil.example\r\n", 403},
             {cookie + "Origin: http://localhost:1\r\n", 403},
             {token + "Origin: http://evil.example\r\n", 403},
             {cookie + cookie, 401},
         })
    {
        SCOPED_TRACE(each.fields);
        EXPECT_EQ(plant.events(each.fields).status(), each.status);
    }
    auto const csrf = [](std::string const& identity)
    {
        auto const line = line_of(identity, "X-CSRF-Token: ");
        return line.substr(14, line.size() - 16);
    };
    std::string const nothing = R"("symbols":[])";
    struct Message
    {
        std::string identity;
        std::string text;
    };
    for (auto const& each : std::vector<Message>{
             {cookie, "{" + nothing + "}"},
             {cookie, R"({"csrf":"guessed",)" + nothing + "}"},
             {cookie, R"({"csrf":")" + csrf(bert) + "\"," + nothing + "}"},
             {anna, "{" + nothing + "}"},
             {token, "garbage"},
             {token, "[]"},
             {token, R"({"symbols":"Line.Speed"})"},
             {token, R"({"symbols":[],"symbols":[]})"},
             {token, repeated("[", 60'000)},
             {token, R"({"symbols":[)" + repeated("\"\",", 10'000) + "\"\"]}"},
         })
    {
        SCOPED_TRACE(each.text.substr(0, 100));
        auto stream = plant.events(each.identity);
        ASSERT_EQ(stream.status(), 101U);
        stream.say(each.text);
        EXPECT_FALSE(stream.next().isset()) << "nothing is told";
        EXPECT_EQ(stream.closed(), 1008U);
    }
    EXPECT_EQ(plant.state(), before);
}

} // namespace
} // namespace Ravik::Test
