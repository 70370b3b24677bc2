#pragma once
// The service's store of submitted health status reports, one folder per organisation:
//   <root>/<org>/waiting/     batches not yet delivered (one file per submission)
//   <root>/<org>/sending/<n>/ batches handed to a download that has not finished yet
//   <root>/<org>/delivered/   batches a download received completely (kept for the administrator)
// Every file is written to a temporary name and renamed, so a stop at any moment loses nothing: at
// start-up batches left in "sending" go back to "waiting" (they are delivered again; the report
// database tolerates repeats).
#include <mutex>
#include <string>
#include <vector>

namespace service {

class ReportStore {
 public:
  /// A set of batches claimed for one download.
  struct Claim {
    std::string org;
    std::string id;                  ///< folder name under sending/; empty when nothing was waiting
    std::vector<std::string> files;  ///< batch file names
    std::string body;                ///< the batches' lines, in submission order
  };

  explicit ReportStore(std::string root);

  /// Checks submitted report lines: each non-empty line must start with two capital letters (a
  /// field code), hold the field end byte 0xFF and be 3 characters or longer; a line may not start
  /// with "<". Carriage returns before line ends are dropped. The normalised text (every line ending
  /// in "\n") goes to *normalised. False with a reason otherwise, or when there is no line at all.
  static bool CheckReportLines(const std::string& text, std::string* normalised, std::string& error);

  /// Stores one batch of report lines for an organisation. Empty text on success, else why not.
  std::string Submit(const std::string& org, const std::string& lines);

  /// Moves every waiting batch of the organisation to "sending" and reads it. A claim with an empty
  /// id means nothing was waiting; an error text is set when the store cannot be read.
  Claim ClaimWaiting(const std::string& org, std::string& error);
  /// The download received the claim: its batches move to "delivered".
  void Confirm(const Claim& claim);
  /// The download failed: the claim's batches go back to "waiting".
  void Release(const Claim& claim);

  /// Puts batches left in "sending" by an interrupted run back to "waiting". Returns how many.
  int Recover();

  /// Names of the organisation's waiting batches, oldest first.
  std::vector<std::string> Waiting(const std::string& org) const;

 private:
  std::string OrgFolder(const std::string& org) const;
  std::string NewName(const char* suffix);

  std::string root_;
  std::mutex mutex_;
  unsigned counter_ = 0;
};

}  // namespace service
