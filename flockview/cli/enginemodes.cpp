// The group database engine's modes: --build, --demo, --sync and --export-csv. Messages and progress
// go to standard error through the console interaction.
#include "flockview/app/core/enginecommands.h"
#include "flockview/cli/headless.h"
#include "platform/userinteraction.h"

namespace flockview {

int BuildMode(HeadlessIo& io) {
  return RunBuildCommand(io.args, io.out, io.err, platform::DefaultUserInteraction());
}

int DemoMode(HeadlessIo& io) {
  return RunDemoCommand(io.args, io.out, io.err, platform::DefaultUserInteraction());
}

int SyncMode(HeadlessIo& io) {
  return RunSyncCommand(io.args, io.out, io.err, platform::DefaultUserInteraction());
}

int ExportCsvMode(HeadlessIo& io) {
  return RunExportCsvCommand(io.args, io.out, io.err, platform::DefaultUserInteraction());
}

}  // namespace flockview
