// Public files by address, as the hosted storage serves logos and product pictures:
//     GET  <base>/storage/v1/object/public/<path>   the file (404 when there is none)
// Test-only (fault token), to put a file in place and to count how often it was fetched:
//     POST /__test/files?path=<path>[&chunked=1]    body = the file's bytes, Content-Type kept; chunked=1
//                                                   sends it without a length, in 64 KiB chunks
//     GET  /__test/files?path=<path>                {"hits": n}
// Slow, failing or dropped answers come from the faults (paths below the base).
#include "route_registry.h"

#include <httplib.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace {

struct PublicFile {
    std::shared_ptr<const std::string> bytes;
    std::string type;
    bool chunked = false;
};

std::mutex lock;
std::map<std::string, PublicFile> files;
std::map<std::string, int> hits;

void json(httplib::Response &res, int status, const std::string &body)
{
    res.status = status;
    res.set_content(body, "application/json; charset=utf-8");
}

const RouteRegistration publicFiles([](httplib::Server &s, const RouteContext &ctx) {
    s.Get(ctx.base + R"(/storage/v1/object/public/(.+))", [ctx](const httplib::Request &req, httplib::Response &res) {
        const std::string path = req.matches[1];
        if (ctx.answerFault(res))
            return;
        PublicFile file;
        {
            std::lock_guard<std::mutex> g(lock);
            ++hits[path];
            const auto it = files.find(path);
            if (it == files.end())
                return json(res, 404, R"({"statusCode":"404","error":"not_found","message":"Object not found"})");
            file = it->second;
        }
        if (!file.chunked)
            return res.set_content(*file.bytes, file.type);
        res.set_chunked_content_provider(file.type, [bytes = file.bytes](size_t offset, httplib::DataSink &sink) {
            if (offset >= bytes->size()) {
                sink.done();
                return true;
            }
            const size_t n = std::min<size_t>(64 * 1024, bytes->size() - offset);
            return sink.write(bytes->data() + offset, n);
        });
    });

    s.Post("/__test/files", [ctx](const httplib::Request &req, httplib::Response &res) {
        if (!ctx.testAllowed(req, res))
            return;
        const std::string path = req.get_param_value("path");
        if (path.empty())
            return json(res, 400, R"({"message":"path is required"})");
        std::string type = req.get_header_value("Content-Type");
        if (type.empty())
            type = "application/octet-stream";
        std::lock_guard<std::mutex> g(lock);
        files[path] = {std::make_shared<const std::string>(req.body), type, req.get_param_value("chunked") == "1"};
        hits[path] = 0;
        json(res, 200, R"({"ok":true})");
    });

    s.Get("/__test/files", [ctx](const httplib::Request &req, httplib::Response &res) {
        if (!ctx.testAllowed(req, res))
            return;
        std::lock_guard<std::mutex> g(lock);
        json(res, 200, "{\"hits\":" + std::to_string(hits[req.get_param_value("path")]) + "}");
    });
});

} // namespace
