// tenvora-service: the web service for the reporting programs (report download, submission and
// pull, mail gateway, crash uploads, help pages).
#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <thread>

#include "service/passwordhash.h"
#include "service/serviceconfig.h"
#include "service/webservice.h"

namespace {

const char kUsage[] =
    "Usage:\n"
    "  tenvora-service [--config FILE] [--listen ADDRESS] [--port N] [--data FOLDER]\n"
    "      Serves until stopped (Ctrl+C, SIGTERM). The configuration file defaults to\n"
    "      $TENVORA_SERVICE_CONFIG when set; without one the service runs with defaults\n"
    "      (127.0.0.1:8080, no organisations, mail into the Maildir <data>/mail).\n"
    "      The data folder defaults to $XDG_DATA_HOME/tenvora-service (~/.local/share/...).\n"
    "  tenvora-service --hash-password\n"
    "      Reads a password from the first line of standard input and prints the hash to put\n"
    "      into the configuration (password = ... or submit_key = ...).\n"
    "  tenvora-service --check-config FILE\n"
    "      Reads the configuration and reports the first error.\n"
    "  tenvora-service --help\n";

std::string DefaultDataFolder() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) {
    return std::string(xdg) + "/tenvora-service";
  }
  if (const char* home = std::getenv("HOME"); home && *home) {
    return std::string(home) + "/.local/share/tenvora-service";
  }
  return "/var/lib/tenvora-service";
}

int Fail(const std::string& why) {
  std::cerr << "tenvora-service: " << why << "\n";
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::string configPath, listen, data;
  int port = -1;
  if (const char* env = std::getenv("TENVORA_SERVICE_CONFIG"); env && *env) configPath = env;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    auto value = [&](const char* name) -> const char* {
      if (i + 1 >= argc) {
        std::cerr << "tenvora-service: " << name << " needs a value\n";
        std::exit(2);
      }
      return argv[++i];
    };
    if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      return 0;
    } else if (arg == "--hash-password") {
      std::string password;
      if (!std::getline(std::cin, password)) return Fail("no password on standard input");
      if (!password.empty() && password.back() == '\r') password.pop_back();
      std::string hash = service::HashPassword(password);
      if (hash.empty()) return Fail("cannot make a hash (no random source)");
      std::cout << hash << "\n";
      return 0;
    } else if (arg == "--check-config") {
      service::ServiceConfig config;
      std::string error;
      if (!service::LoadServiceConfig(value("--check-config"), config, error)) return Fail(error);
      std::cout << "configuration ok: " << config.organisations.size() << " organisation(s)\n";
      return 0;
    } else if (arg == "--config") {
      configPath = value("--config");
    } else if (arg == "--listen") {
      listen = value("--listen");
    } else if (arg == "--port") {
      std::string text = value("--port");
      if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos ||
          std::atoi(text.c_str()) > 65535) {
        return Fail("--port needs a number from 0 to 65535");
      }
      port = std::atoi(text.c_str());
    } else if (arg == "--data") {
      data = value("--data");
    } else {
      std::cerr << "tenvora-service: unknown argument " << arg << "\n" << kUsage;
      return 2;
    }
  }

  service::ServiceConfig config;
  std::string error;
  if (!configPath.empty() && !service::LoadServiceConfig(configPath, config, error)) return Fail(error);
  if (!listen.empty()) config.listen = listen;
  if (port >= 0) config.port = port;
  if (!data.empty()) config.dataFolder = data;
  if (config.dataFolder.empty()) config.dataFolder = DefaultDataFolder();

  // Signals are taken by one thread, which stops the server; requests in progress finish first.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  service::WebService web(config);
  error = web.Start();
  if (!error.empty()) return Fail(error);
  std::cerr << "tenvora-service: serving " << (web.Secure() ? "https" : "http") << "://"
            << config.listen << ":" << web.Port() << "/ with data in " << config.dataFolder << "\n";

  std::thread watcher([&web, signals] {
    int received = 0;
    sigwait(&signals, &received);
    web.Stop();
  });
  bool ok = web.Run();
  pthread_kill(watcher.native_handle(), SIGTERM);  // wakes the watcher when the server stopped itself
  watcher.join();
  std::cerr << "tenvora-service: stopped\n";
  return ok ? 0 : 1;
}
