#include <httplib.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "varnel/host/commands.h"
#include "varnel/host/resources.h"
#include "varnel/serve/guard.h"
#include "varnel/serve/serve.h"

extern char **environ;

namespace varnel::serve {
namespace {

constexpr const char *kJsonType = "application/json; charset=utf-8";
constexpr const char *kInvokePath = "/api/invoke";

std::optional<std::string> header(const httplib::Request &req, const char *name) {
  if (!req.has_header(name))
    return std::nullopt;
  return req.get_header_value(name);
}

void answerJson(httplib::Response &res, int status, const std::string &body) {
  res.status = status;
  res.set_header("Cache-Control", "no-store");
  res.set_content(body, kJsonType);
}

void refuse(httplib::Response &res, int status, const std::string &why) {
  answerJson(res, status, nlohmann::json{{"ok", false}, {"error", why}}.dump());
}

// The built-in pages are public build output: they need no token, only our own Host, so that a
// foreign name resolved to the loopback address is not answered.
void serveResourceRequest(const httplib::Request &req, httplib::Response &res, int port) {
  auto host = header(req, "Host");
  if (!host || !isOwnHost(*host, port)) {
    res.status = 403;
    res.set_content("forbidden\n", "text/plain; charset=utf-8");
    return;
  }
  auto served = varnel::host::serveResource(req.target);
  if (!served) {
    res.status = 404;
    res.set_content("not found\n", "text/plain; charset=utf-8");
    return;
  }
  res.status = 200;
  res.set_header("Content-Security-Policy", served->contentSecurityPolicy);
  res.set_header("X-Content-Type-Options", "nosniff");
  res.set_header("Referrer-Policy", "no-referrer");
  res.set_header("Cache-Control", "no-cache");
  const std::string contentType = served->contentType.empty() ? served->mime : served->contentType;
  res.set_content(std::move(served->body), contentType.c_str());
}

// Runs before the body is read, so a refused caller cannot make the server read a body at all.
httplib::Server::HandlerResponse guardCommandCall(const httplib::Request &req,
                                                  httplib::Response &res, int port,
                                                  const std::string &token) {
  if (req.path != kInvokePath)
    return httplib::Server::HandlerResponse::Unhandled;
  CommandRequestHeaders headers{header(req, "Host"), header(req, "Origin"),
                                header(req, std::string(kTokenHeader).c_str())};
  if (auto why = commandRefusal(headers, port, token)) {
    refuse(res, 403, "Запрос отклонён: " + *why);
    res.set_header("Connection", "close");
    return httplib::Server::HandlerResponse::Handled;
  }
  return httplib::Server::HandlerResponse::Unhandled;
}

// POST /api/invoke {name, args} -> {ok:true, result} | {ok:false, error}; the caller has passed
// guardCommandCall.
void serveInvoke(const httplib::Request &req, httplib::Response &res, std::mutex &commandLock) {
  auto call = nlohmann::json::parse(req.body, nullptr, false);
  if (!call.is_object() || !call.contains("name") || !call["name"].is_string()) {
    refuse(res, 400, "Ожидается JSON-объект {name, args}");
    return;
  }
  nlohmann::json args = nlohmann::json::object();
  if (call.contains("args") && !call["args"].is_null()) {
    if (!call["args"].is_object()) {
      refuse(res, 400, "Аргументы команды должны быть JSON-объектом");
      return;
    }
    args = call["args"];
  }
  varnel::host::CommandOutcome outcome;
  {
    // Commands run one at a time, in the order they arrive; no save dialog here.
    std::lock_guard lock(commandLock);
    outcome = varnel::host::dispatchCommand(call["name"].get<std::string>(), args.dump(),
                                            varnel::host::HostPlatform{});
  }
  if (outcome.ok)
    answerJson(res, 200, "{\"ok\":true,\"result\":" + outcome.value + "}");
  else
    answerJson(res, 200, nlohmann::json{{"ok", false}, {"error", outcome.value}}.dump());
}

int bindLoopback(httplib::Server &server, int requested) {
  constexpr const char *kLoopback = "127.0.0.1";
  if (requested > 0)
    return server.bind_to_port(kLoopback, requested) ? requested : -1;
  if (requested < 0 && server.bind_to_port(kLoopback, kDefaultPort))
    return kDefaultPort;
  return server.bind_to_any_port(kLoopback);
}

void openBrowser(const std::string &url) {
  pid_t pid = 0;
  char *argv[] = {const_cast<char *>("xdg-open"), const_cast<char *>(url.c_str()), nullptr};
  if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) != 0) {
    std::fputs("varnel-cli serve: could not start xdg-open\n", stderr);
    return;
  }
  std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
}

} // namespace

int runServe(const ServeOptions &options, std::FILE *out) {
  const std::string token = makeRunToken();
  if (token.empty()) {
    std::fputs("varnel-cli serve: fatal: no random source for the run token\n", stderr);
    return 1;
  }

  // SIGINT/SIGTERM are taken by one waiting thread, which stops the server; the server's own
  // threads inherit the blocked mask.
  sigset_t stopSignals, previousMask;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, &previousMask);

  httplib::Server server;
  server.set_keep_alive_timeout(2);
  // Headers and body go out in separate writes; without this every answer on a kept-alive
  // connection waits for the peer's delayed acknowledgement (about 40 ms).
  server.set_tcp_nodelay(true);
  const int port = bindLoopback(server, options.port);
  if (port <= 0) {
    pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
    if (options.port > 0)
      std::fprintf(stderr, "varnel-cli serve: fatal: cannot listen on 127.0.0.1:%d\n",
                   options.port);
    else
      std::fputs("varnel-cli serve: fatal: cannot listen on 127.0.0.1\n", stderr);
    return 1;
  }

  std::mutex commandLock;
  server.set_pre_routing_handler(
      [port, &token](const httplib::Request &req, httplib::Response &res) {
        return guardCommandCall(req, res, port, token);
      });
  server.Post(kInvokePath, [&](const httplib::Request &req, httplib::Response &res) {
    serveInvoke(req, res, commandLock);
  });
  server.Options(".*", [](const httplib::Request &, httplib::Response &res) { res.status = 403; });
  server.Get(".*", [port](const httplib::Request &req, httplib::Response &res) {
    serveResourceRequest(req, res, port);
  });

  const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/?token=" + token;
  std::fprintf(out, "Варнель: %s\n", url.c_str());
  std::fflush(out);
  if (options.open)
    openBrowser(url);

  std::atomic<bool> stoppedBySignal{false};
  std::thread stopper([&] {
    int received = 0;
    sigwait(&stopSignals, &received);
    stoppedBySignal = true;
    server.stop();
  });
  const bool listened = server.listen_after_bind();
  // The server may also end on its own; wake the waiting thread so it can be joined.
  if (!stoppedBySignal)
    pthread_kill(stopper.native_handle(), SIGTERM);
  stopper.join();
  pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
  return stoppedBySignal || listened ? 0 : 1;
}

} // namespace varnel::serve
