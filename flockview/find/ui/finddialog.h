#pragma once
// The Find dialog: a tree of the criteria pages ("::" in a title makes a child node), the chosen
// page under its header band, the running description line and the buttons Find Now, Refine Search
// (a menu of the "OR" and "AND" refinements) and Cancel; the presets page stores, loads and deletes
// presets. The dialog only decides what to do: it returns the command, the mode and the criteria,
// and the caller runs the find (BeginFind / EvaluateFind) where long work belongs.
//
// Every question the dialog asks goes through FindDialogQuestions, so tests script them.
#include <QDialog>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "flockview/find/core/findcriteria.h"
#include "flockview/find/core/findrun.h"
#include "platform/userinteraction.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace common {
class SettingsStore;
}

namespace flockview::find::ui {

/// The dialog's questions; an empty function uses the dialog's own window.
struct FindDialogQuestions {
  /// A message box (text, caption, buttons) → the answer.
  std::function<platform::Answer(const std::string&, const std::string&, platform::Buttons)> message;
  /// The folder browser (title, start folder) → the chosen folder, or nullopt.
  std::function<std::optional<std::string>(const std::string&, const std::string&)> chooseFolder;
  /// The store dialog (description offered) → (name, description), or nullopt.
  std::function<std::optional<std::pair<std::string, std::string>>(const std::string&)> storePreset;
  /// The refine menu under the button → kRefineOrCommand, kRefineAndCommand, or 0.
  std::function<int(QWidget* button)> refineMenu;
  /// The loading notice for a preset name (shown for 700 ms by default).
  std::function<void(const std::string&)> loadingNotice;
};

/// What the dialog starts from.
struct FindDialogSetup {
  FindSetup pages;                     ///< HR header, question texts, data-files switch
  const FindDates* lastDates = nullptr;  ///< the date settings of an earlier find in this run
  bool masterOrDataFiles = false;      ///< the open database is the master, or data files are on
  int defaultSearchPeriod = 0;
  bool reportAging = true;
  int64_t now = 0;                     ///< 0: the clock
  std::string presetsFolder;           ///< "" = the PresetsFolder setting (created, moved once)
  common::SettingsStore* store = nullptr;  ///< null: the program's store
};

/// What the dialog decided.
struct FindDialogResult {
  int command = kCancelCommand;   ///< kFindNowCommand, kRefineAndCommand, kRefineOrCommand, kCancelCommand
  FindMode mode = FindMode::New;
  FindDescription description;
  std::unique_ptr<CFindCriteria> criteria;  ///< null after Cancel
};

class CPageWidget;

/// The dialog itself ("Custom Health Status Report Database Search").
class CSearchDlg : public QDialog {
  Q_OBJECT
 public:
  CSearchDlg(QWidget* parent, const FindDialogSetup& setup, FindDialogQuestions questions);
  ~CSearchDlg() override;

  CFindCriteria& Criteria() { return *criteria_; }
  int PageCount() const;
  /// Shows page i (dialog order), as choosing it in the tree does.
  void ShowPage(int index);
  int CurrentPage() const;
  /// The page's widget and its header text.
  QWidget* PageWidget(int index) const;
  QString HeaderText() const;
  /// The description line as shown.
  QString DescriptionLine() const;
  /// Takes the values shown on every page back from the criteria (after a change made in code).
  void RefreshPages();
  const std::string& PresetsFolder() const { return presetsFolder_; }

  // The buttons, as clicking them does.
  void FindNow();
  void RefineSearch();
  // The presets page's buttons and list.
  void StorePreset();
  void LoadSelectedPreset();
  void DeleteSelectedPreset();
  void ChangePresetFolder();
  QListWidget* PresetList() const { return presetList_; }
  QPushButton* FindNowButton() const { return findNow_; }
  QPushButton* RefineButton() const { return refine_; }
  QPushButton* CancelButton() const { return cancel_; }

  /// Takes the result (after the dialog closed).
  FindDialogResult TakeResult();

 private:
  void BuildTree();
  QWidget* BuildPresetsPage();
  void RefreshPresetList();
  void UpdatePresetButtons();
  void UpdateDescription();
  /// Describes the find; when invalid shows its message and returns false.
  bool CheckValid();
  void Finish(int command, FindMode mode);
  platform::Answer Ask(const std::string& text, const std::string& caption, platform::Buttons b);

  FindDialogQuestions questions_;
  common::SettingsStore& store_;
  int64_t now_ = 0;
  std::unique_ptr<CFindCriteria> criteria_;
  std::string presetsFolder_;
  QTreeWidget* tree_ = nullptr;
  QStackedWidget* stack_ = nullptr;
  QLabel* header_ = nullptr;
  QLabel* description_ = nullptr;
  std::vector<CPageWidget*> pages_;
  std::vector<QTreeWidgetItem*> items_;
  QWidget* presetsPage_ = nullptr;
  QListWidget* presetList_ = nullptr;
  QLabel* presetDescription_ = nullptr;
  QLabel* presetFolderLabel_ = nullptr;
  QPushButton* loadButton_ = nullptr;
  QPushButton* deleteButton_ = nullptr;
  QPushButton* findNow_ = nullptr;
  QPushButton* refine_ = nullptr;
  QPushButton* cancel_ = nullptr;
  FindDialogResult result_;
};

/// The store dialog ("Store Currently Defined Find...").
class CStorePresetDlg : public QDialog {
  Q_OBJECT
 public:
  CStorePresetDlg(QWidget* parent, const std::string& description);
  std::string Name() const;
  std::string Description() const;
  QLineEdit* NameEdit() const { return name_; }
  QPushButton* StoreButton() const { return store_; }

 private:
  QLineEdit* name_ = nullptr;
  QLineEdit* description_ = nullptr;
  QPushButton* store_ = nullptr;
};

/// Opens the dialog modally and returns what to do. After Find Now and the refinements the
/// criteria are returned ready for BeginFind.
FindDialogResult RunFindDialog(QWidget* parent, const FindDialogSetup& setup,
                               FindDialogQuestions questions = {});

}  // namespace flockview::find::ui
