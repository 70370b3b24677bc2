// --email: bulk e-mail without the wizard.
#include "flockview/cli/headless.h"
#include "flockview/email/core/emailcommand.h"
#include "platform/userinteraction.h"

namespace flockview {

int EmailMode(HeadlessIo& io) {
  return email::RunEmailCommand(io.args, io.out, io.err, platform::DefaultUserInteraction());
}

}  // namespace flockview
