// The development back office under the load of a shop's tills: 8 HTTPS clients on loopback, each on its own
// thread and kept-alive connection, submitting sales with none or 50,000 orders stored before, and reading
// ordered pages of 50 of 50,000 products the way the catalogue pages them. The server is the real program
// with its database file in a temporary folder.
#include "bench_server.h"

#include <httplib.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <benchmark/benchmark.h>
#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

using bench_support::Database;
using bench_support::Server;
using Steady = std::chrono::steady_clock;

constexpr int kClients = 8;
constexpr int kProducts = 50000;

// One till's connection: kept alive, the server's own CA trusted.
class Client {
public:
    Client(const Server &server, std::string bearer) : _http("127.0.0.1", server.port()), _bearer(std::move(bearer))
    {
        _http.set_ca_cert_path(QFile::encodeName(server.caPath()).constData());
        _http.enable_server_certificate_verification(true);
        _http.set_keep_alive(true);
        // As the program's own client: head and body leave at once, not after a delayed acknowledgement.
        _http.set_tcp_nodelay(true);
        _http.set_connection_timeout(10);
        _http.set_read_timeout(120);
    }

    // The status and the decoded body; status 0 when there was no answer.
    std::pair<int, QJsonDocument> post(const std::string &path, const QJsonValue &body)
    {
        const QByteArray b = body.isArray() ? QJsonDocument(body.toArray()).toJson(QJsonDocument::Compact)
                                            : QJsonDocument(body.toObject()).toJson(QJsonDocument::Compact);
        auto r = _http.Post("/api/db" + path, headers(), b.constData(), size_t(b.size()), "application/json");
        return answer(r);
    }
    std::pair<int, QJsonDocument> get(const std::string &pathAndQuery)
    {
        auto r = _http.Get("/api/db" + pathAndQuery, headers());
        return answer(r);
    }

private:
    httplib::Headers headers() const { return {{"Authorization", "Bearer " + _bearer}, {"Accept", "application/json"}}; }
    static std::pair<int, QJsonDocument> answer(const httplib::Result &r)
    {
        if (!r)
            return {0, {}};
        return {r->status, QJsonDocument::fromJson(QByteArray::fromStdString(r->body))};
    }

    httplib::SSLClient _http;
    std::string _bearer;
};

std::string signIn(const Server &server)
{
    const QJsonObject demo = server.line.value("demo").toObject();
    Client guest(server, "tarvo-guestx");
    const auto [status, body] = guest.post("/functions/v1/auth-login", QJsonObject{{"email", demo.value("email")},
                                                                                  {"password", demo.value("password")},
                                                                                  {"device_id", "bench-till-0123456789abcdef"}});
    if (status != 200)
        throw std::runtime_error("sign-in failed");
    return body.object().value("access_token").toString().toStdString();
}

// Runs each client's share on its own thread; gives the wall time and the number of failed requests.
template <typename Work>
std::pair<double, int> onClients(std::vector<std::unique_ptr<Client>> &clients, Work work)
{
    std::atomic<int> failed{0};
    std::vector<std::thread> threads;
    const auto start = Steady::now();
    for (size_t c = 0; c < clients.size(); ++c)
        threads.emplace_back([&, c] { failed += work(*clients[c], int(c)); });
    for (std::thread &t : threads)
        t.join();
    return {std::chrono::duration<double>(Steady::now() - start).count(), failed.load()};
}

std::vector<std::unique_ptr<Client>> clientsOf(const Server &server, const std::string &token, int count)
{
    std::vector<std::unique_ptr<Client>> clients;
    for (int c = 0; c < count; ++c)
        clients.push_back(std::make_unique<Client>(server, token));
    return clients;
}

// Sales from 8 tills at once, 100 each per iteration, with `range(0)` orders stored before.
void BM_submitSale8Clients(benchmark::State &state)
{
    Server server({"--seed-orders", QString::number(state.range(0))}, Database::file);
    const std::string token = signIn(server);
    auto clients = clientsOf(server, token, kClients);
    const auto [status, products] = clients[0]->get("/rest/v1/products?select=id,name_ar,base_price&limit=2&order=name.asc");
    if (status != 200 || products.array().size() < 2)
        throw std::runtime_error("no demo products");
    QJsonArray items;
    for (const QJsonValue &v : products.array()) {
        const QJsonObject p = v.toObject();
        items.append(QJsonObject{{"product_id", p.value("id")}, {"name", p.value("name_ar")}, {"quantity", 1},
                                 {"price", p.value("base_price")}, {"vat_category", "S"}});
    }
    constexpr int kEach = 100;
    int round = 0, failed = 0;
    double seconds = 0;
    for (auto _ : state) {
        const auto [took, bad] = onClients(clients, [&](Client &client, int c) {
            int bad = 0;
            for (int i = 0; i < kEach; ++i) {
                const QJsonObject sale{{"id", u"bench-%1-%2-%3"_s.arg(round).arg(c).arg(i)},
                                       {"items", items},
                                       {"payment_method", "cash"},
                                       {"discount_amount", 0}};
                if (client.post("/rest/v1/rpc/app_submit_sale", QJsonObject{{"p", sale}}).first != 200)
                    ++bad;
            }
            return bad;
        });
        ++round;
        seconds += took;
        failed += bad;
        state.SetIterationTime(took);
    }
    state.counters["requests_per_s"] = double(kClients) * kEach * round / seconds;
    state.counters["failed"] = failed;
}
BENCHMARK(BM_submitSale8Clients)->Arg(0)->Arg(50000)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

QJsonObject productRow(int i)
{
    return QJsonObject{{"name", u"Item %1"_s.arg(i)},
                       {"name_ar", u"صنف رقم %1"_s.arg(i)},
                       {"base_price", 1 + i % 500},
                       {"barcode", u"628%1"_s.arg(i, 10, 10, QChar(u'0'))},
                       {"sku", u"SKU-%1"_s.arg(i)},
                       {"sort_order", i % 50},
                       {"track_inventory", true},
                       {"stock_quantity", 1000}};
}

// Pages of 50 of 50,000 products in the catalogue's order, at offsets across the list, from `range(0)`
// clients at once.
void BM_orderedProductPage(benchmark::State &state)
{
    Server server({}, Database::file);
    const std::string token = signIn(server);
    auto clients = clientsOf(server, token, int(state.range(0)));
    for (int from = 0; from < kProducts; from += 2000) {
        QJsonArray rows;
        for (int i = from; i < from + 2000; ++i)
            rows.append(productRow(i));
        if (clients[0]->post("/rest/v1/products", rows).first != 201)
            throw std::runtime_error("seeding products failed");
    }
    constexpr int kEach = 40;
    int requests = 0, failed = 0;
    double seconds = 0;
    for (auto _ : state) {
        const auto [took, bad] = onClients(clients, [&](Client &client, int c) {
            int bad = 0;
            for (int i = 0; i < kEach; ++i) {
                const int offset = ((c * 131 + i * 37) % (kProducts / 50)) * 50;
                const auto [status, page] = client.get("/rest/v1/products?select=*&order=sort_order.asc,name.asc&limit=50&offset=" +
                                                       std::to_string(offset));
                if (status != 200 || page.array().size() != 50)
                    ++bad;
            }
            return bad;
        });
        requests += int(clients.size()) * kEach;
        seconds += took;
        failed += bad;
        state.SetIterationTime(took);
    }
    state.counters["requests_per_s"] = requests / seconds;
    state.counters["failed"] = failed;
}
BENCHMARK(BM_orderedProductPage)->Arg(1)->Arg(8)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
