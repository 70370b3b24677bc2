#pragma once
// The access password that guards opening users' data: stored as a salted, slow hash
// (PBKDF2-HMAC-SHA256) in the string value "Access" of the program's settings key.
//
// Older installations store the password "scrambled" (every byte XOR 0x4A); administrators deploy
// such values, so a scrambled value is still accepted, and once the right password is entered it is
// replaced by its hash. An empty stored value means no password. When "Access" is absent the
// default comes from the machine-level setting "AccessDefault" in the same key (scrambled or hashed;
// absent: no password), so no password is built into the program.
#include <string>

#include "common/settingsstore.h"
#include "platform/userinteraction.h"

namespace common {

class AccessPassword {
 public:
  static constexpr const char* kValueName = "Access";
  static constexpr const char* kDefaultValueName = "AccessDefault";
  static constexpr const char* kHashPrefix = "$pbkdf2-sha256$";
  static constexpr int kIterations = 100000;
  static constexpr const char* kPromptCaption = "Please Enter Password";
  static constexpr const char* kWrongText = "Sorry, but the password you entered is not valid.";
  static constexpr const char* kWrongCaption = "Incorrect password";

  /// The password of the settings key keyPath (current user hive; default from the machine hive).
  AccessPassword(SettingsStore& store, std::string keyPath);

  /// The old stored form: every byte XOR 0x4A.
  static std::string Scramble(const std::string& plain);
  /// A new stored value: "$pbkdf2-sha256$<iterations>$<salt hex>$<hash hex>" with a random salt.
  static std::string Hash(const std::string& plain, int iterations = kIterations);
  static bool IsHashed(const std::string& stored);
  /// True when the entry matches the stored value (hashed, or scrambled when not hashed).
  static bool Matches(const std::string& entry, const std::string& stored);

  /// The stored value in force ("Access", else the default setting).
  std::string Stored();
  /// True when a password is in force (the stored value is not empty).
  bool Required() { return !Stored().empty(); }
  /// Checks an entry. When right and "Access" holds the scrambled form, "Access" is replaced by the
  /// hash. Returns whether it was right.
  bool Accept(const std::string& entry);
  /// Stores a new password as its hash; empty: no password.
  void Set(const std::string& plain);

  /// The access check of opening a file: succeeds at once once a password was accepted in this
  /// process or when none is in force; otherwise asks through the seam and shows "Incorrect
  /// password" on a wrong or cancelled entry. Remembers an accepted password.
  bool Check(platform::UserInteraction& ui);
  bool Accepted() const { return accepted_; }
  void SetAccepted(bool accepted) { accepted_ = accepted; }

 private:
  SettingsStore& store_;
  std::string keyPath_;
  bool accepted_ = false;
};

}  // namespace common
