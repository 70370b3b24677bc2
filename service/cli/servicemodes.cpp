/*
 * Implements the command-line modes of tenvora-service and the table that dispatches to them.
 * RunServiceCommand hands the arguments to the table's Run, and an empty result from it becomes
 * exit code 2, the code the tests expect for usage mistakes. Serving loads an optional
 * configuration, lets command-line options override it, starts a WebService and blocks until a
 * signal or the server itself ends it. The other two modes each read one line or one file and
 * print a single result.
 */
#include "service/cli/servicemodes.h"

#include <pthread.h>
#include <signal.h>

#include <cstdlib>
#include <thread>

#include "service/passwordhash.h"
#include "service/serviceconfig.h"
#include "service/webservice.h"

namespace service {

namespace {

// Empty variables count as unset, so XDG_DATA_HOME="" with HOME=/home/u gives
// /home/u/.local/share/tenvora-service; only when both are unset or empty does the system folder
// apply.
std::string DefaultDataFolder() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) {
    return std::string(xdg) + "/tenvora-service";
  }
  if (const char* home = std::getenv("HOME"); home && *home) {
    return std::string(home) + "/.local/share/tenvora-service";
  }
  return "/var/lib/tenvora-service";
}

int HashPasswordMode(common::CmdIo& io) {
  std::string password;
  // Only the first line is used; empty input fails here and exits 1, as the tests expect.
  if (!std::getline(io.in, password)) return io.Fail("no password on standard input");
  // Strips a trailing CR so that "s3cret\r\n" hashes "s3cret" and not "s3cret\r".
  if (!password.empty() && password.back() == '\r') password.pop_back();
  const std::string hash = HashPassword(password);
  if (hash.empty()) return io.Fail("cannot make a hash (no random source)");
  io.out << hash << "\n";
  return 0;
}

int CheckConfigMode(common::CmdIo& io) {
  ServiceConfig config;
  std::string error;
  // io.args[0] is the FILE operand that the table demands for --check-config; a failed load
  // reports only the first error.
  if (!LoadServiceConfig(io.args[0], config, error)) return io.Fail(error);
  io.out << "configuration ok: " << config.organisations.size() << " organisation(s)\n";
  return 0;
}

// Serves until a signal stops it; requests in progress finish first.
int ServeMode(common::CmdIo& io) {
  const common::CmdArgs& a = io.args;
  int port = -1;
  if (a.Has("--port")) {
    const std::string text = a.Value("--port");
    // At most five digits and no other characters keep atoi from overflowing, so the range test is
    // exact: "80x" and "99999" are refused, while "0" is accepted and asks for any free port.
    if (text.empty() || text.size() > 5 ||
        text.find_first_not_of("0123456789") != std::string::npos ||
        std::atoi(text.c_str()) > 65535)
      return io.UsageError("--port needs a number from 0 to 65535, not '" + text + "'");
    port = std::atoi(text.c_str());
  }
  // --config wins over TENVORA_SERVICE_CONFIG; with neither, the defaults of ServiceConfig stand.
  std::string configPath = a.Value("--config");
  if (configPath.empty())
    if (const char* env = std::getenv("TENVORA_SERVICE_CONFIG"); env && *env) configPath = env;

  ServiceConfig config;
  std::string error;
  if (!configPath.empty() && !LoadServiceConfig(configPath, config, error)) return io.Fail(error);
  // Command-line values are applied after the file is loaded, so they override what the file says.
  if (a.Has("--listen")) config.listen = a.Value("--listen");
  if (port >= 0) config.port = port;
  if (a.Has("--data")) config.dataFolder = a.Value("--data");
  if (config.dataFolder.empty()) config.dataFolder = DefaultDataFolder();

  // Signals are taken by one thread, which stops the server.
  sigset_t signals;
  // Blocking happens before WebService starts its threads, because new threads inherit the mask;
  // that way only the watcher's sigwait receives these signals, and SIGPIPE from a closed socket
  // cannot end the process.
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  WebService web(config);
  error = web.Start();
  if (!error.empty()) return io.Fail(error);
  io.err << io.program << ": serving " << (web.Secure() ? "https" : "http") << "://"
         << config.listen << ":" << web.Port() << "/ with data in " << config.dataFolder << "\n";

  // The watcher takes the signal set by value; it stops the server on the first INT, TERM or HUP.
  std::thread watcher([&web, signals] {
    int received = 0;
    sigwait(&signals, &received);
    web.Stop();
  });
  const bool ok = web.Run();
  // SIGTERM is in the blocked set, so it only wakes sigwait in the watcher and never ends the
  // process; without it, join would hang after the server stopped on its own.
  pthread_kill(watcher.native_handle(),
               SIGTERM);  // wakes the watcher when the server stopped itself
  watcher.join();
  io.err << io.program << ": stopped\n";
  return ok ? 0 : 1;
}

}  // namespace

// Only the serving row lists options, so the other modes refuse them; the tests expect "unknown
// option '--port' for --check-config".
const common::CmdTable& ServiceModes() {
  // One row per mode, laid out by hand.
  // clang-format off
  static const common::CmdTable table(
      "tenvora-service",
      {
          {"", "",
           {{"--config", "FILE", "the configuration (default: $TENVORA_SERVICE_CONFIG)"},
            {"--listen", "ADDRESS", "the address to listen on (default 127.0.0.1)"},
            {"--port", "N", "the port, 0 to 65535 (default 8080)"},
            {"--data", "FOLDER", "the data folder (default $XDG_DATA_HOME/tenvora-service)"}},
           "serve until stopped (Ctrl+C, SIGTERM); without a configuration the service runs with "
           "defaults (no organisations, mail into the Maildir <data>/mail)",
           ServeMode},
          {"--hash-password", "", {},
           "read a password from the first line of standard input and print the hash to put into the "
           "configuration (password = ... or submit_key = ...)",
           HashPasswordMode},
          {"--check-config", "FILE", {}, "read the configuration and report the first error",
           CheckConfigMode},
      });
  // clang-format on
  return table;
}

int RunServiceCommand(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
                      std::ostream& err) {
  // A missing exit code from the table becomes 2.
  return ServiceModes().Run(args, in, out, err).value_or(2);
}

}  // namespace service
