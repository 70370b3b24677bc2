/*
 * Builds the modal Find dialog around one CFindCriteria: a tree of page titles selects a page in a
 * stacked widget, and each criteria page is a CPageWidget whose edits rewrite the description line
 * below. The Presets page lists the preset files in a folder, and can load, store and delete them
 * or change the folder, with the folder kept in the settings store. Find Now, Refine Search and
 * Cancel all end in Finish, which records a command, a mode and the final description.
 * RunFindDialog runs the dialog and then calls TakeResult, which hands over the criteria unless
 * the dialog was cancelled. Each prompt can be replaced by a FindDialogQuestions callback.
 */
#include "flockview/find/ui/finddialog.h"

#include <QApplication>
#include <QCursor>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QFileDialog>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <ctime>

#include "common/settingsstore.h"
#include "flockview/app/core/appconfig.h"
#include "flockview/find/core/findpresets.h"
#include "flockview/find/ui/pagewidget.h"
#include "widgets/qtuserinteraction.h"

namespace flockview::find::ui {

namespace {
// Q and S convert between std::string and QString through the local 8-bit encoding, in both
// directions. Every string that passes between the core code and the Qt widgets goes through them.
QString Q(const std::string& s) { return QString::fromLocal8Bit(s.data(), static_cast<int>(s.size())); }
std::string S(const QString& s) { return s.toLocal8Bit().toStdString(); }

const char* const kDialogTitle = "Custom Health Status Report Database Search";
const char* const kFolderTitle = "Select a Folder for 'Find' Presets";

// The small notice shown while a preset loads, centred on the pointer with its bottom edge there.
void ShowLoadingNotice(QWidget* parent, const std::string& name) {
  QDialog notice(parent, Qt::Tool | Qt::FramelessWindowHint);
  notice.setWindowTitle("Loading Preset");
  auto* frame = new QFrame(&notice);
  frame->setFrameShape(QFrame::Box);
  auto* layout = new QVBoxLayout(&notice);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(frame);
  auto* inner = new QVBoxLayout(frame);
  inner->setContentsMargins(18, 10, 18, 10);
  inner->addWidget(new QLabel("Loading Preset"));
  auto* label = new QLabel("\"" + Q(name) + "\"");
  QFont bold = label->font();
  bold.setBold(true);
  label->setFont(bold);
  inner->addWidget(label);
  notice.adjustSize();
  const QPoint at = QCursor::pos();
  // Centres the notice horizontally on the pointer with its bottom edge at it. For example, a
  // 200×60 notice with the pointer at (500,400) goes to (400,340).
  notice.move(at.x() - notice.width() / 2, at.y() - notice.height());
  notice.show();
  QEventLoop wait;
  QTimer::singleShot(700, &wait, &QEventLoop::quit);
  wait.exec(QEventLoop::ExcludeUserInputEvents);
}

}  // namespace

// ---- Store dialog ----

CStorePresetDlg::CStorePresetDlg(QWidget* parent, const std::string& description) : QDialog(parent) {
  // Asks for a preset name and description. The description starts as the text passed in, and the
  // caret goes to its start so the beginning is visible.
  setWindowTitle("Store Currently Defined Find...");
  auto* form = new QFormLayout;
  name_ = new QLineEdit;
  description_ = new QLineEdit(Q(description));
  description_->setMinimumWidth(420);
  description_->setCursorPosition(0);
  auto* nameLabel = new QLabel("Preset &Name");
  nameLabel->setBuddy(name_);
  auto* descLabel = new QLabel("Preset &Description");
  descLabel->setBuddy(description_);
  form->addRow(nameLabel, name_);
  form->addRow(descLabel, description_);
  auto* buttons = new QDialogButtonBox;
  store_ = buttons->addButton("Store Preset", QDialogButtonBox::AcceptRole);
  buttons->addButton(QDialogButtonBox::Cancel);
  // Store stays disabled until the name is non-empty. The textChanged handler keeps this in step.
  store_->setEnabled(false);
  store_->setDefault(true);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // Calling setText inside the handler fires textChanged again with the cleaned text. That nested
  // call finds nothing to drop, so the handler does not loop.
  connect(name_, &QLineEdit::textChanged, this, [this](const QString& text) {
    // Characters a file name cannot hold are dropped as they are typed; the caret goes to the end.
    const QString clean = Q(FilterPresetName(S(text)));
    if (clean != text) {
      name_->setText(clean);
      name_->setCursorPosition(static_cast<int>(clean.size()));
    }
    store_->setEnabled(!name_->text().isEmpty());
  });
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(buttons);
}

// Read after exec() returns Accepted. They convert back through the local 8-bit encoding.
std::string CStorePresetDlg::Name() const { return S(name_->text()); }
std::string CStorePresetDlg::Description() const { return S(description_->text()); }

// ---- The dialog ----

CSearchDlg::CSearchDlg(QWidget* parent, const FindDialogSetup& setup, FindDialogQuestions questions)
    : QDialog(parent),
      questions_(std::move(questions)),
      store_(setup.store ? *setup.store : common::SettingsStore::Instance()),
      now_(setup.now ? setup.now : static_cast<int64_t>(std::time(nullptr))),
      criteria_(std::make_unique<CFindCriteria>(setup.pages)) {
  // now_ is fixed once at construction, and every Describe in the dialog uses it, so relative date
  // ranges do not shift while the dialog is open. A setup.now of 0 means the current time, and a
  // missing setup.store means the shared settings instance.
  setWindowTitle(kDialogTitle);
  // An empty folder in the setup means the folder saved in the settings store is used.
  presetsFolder_ = setup.presetsFolder.empty() ? find::PresetsFolder(store_) : setup.presetsFolder;
  // The Time page is opened with the dates, file mode, default period and aging from the setup,
  // before any widget reads it.
  criteria_->Time().Open({now_, setup.lastDates, setup.masterOrDataFiles, setup.defaultSearchPeriod,
                          setup.reportAging});

  tree_ = new QTreeWidget;
  tree_->setHeaderHidden(true);
  tree_->setFixedWidth(220);
  tree_->setRootIsDecorated(true);
  stack_ = new QStackedWidget;
  header_ = new QLabel;
  header_->setAutoFillBackground(true);
  QPalette hp = header_->palette();
  hp.setColor(QPalette::Window, QColor(62, 92, 140));
  hp.setColor(QPalette::WindowText, Qt::white);
  header_->setPalette(hp);
  QFont hf = header_->font();
  hf.setBold(true);
  hf.setPointSizeF(hf.pointSizeF() * 1.15);
  header_->setFont(hf);
  header_->setContentsMargins(10, 6, 10, 6);

  // Stack index i is page i. The Presets page has no CPageWidget, so it gets a null in pages_,
  // which keeps pages_ aligned with the page indices. RefreshPages skips that null.
  for (int i = 0; i < criteria_->PageCount(); ++i) {
    CSearchPage& page = criteria_->Page(i);
    if (i == CFindCriteria::kPresets) {
      presetsPage_ = BuildPresetsPage();
      stack_->addWidget(presetsPage_);
      pages_.push_back(nullptr);
      continue;
    }
    // Every edit on the page rebuilds the description line through UpdateDescription.
    auto* w = new CPageWidget(page, [this] { UpdateDescription(); });
    stack_->addWidget(w);
    pages_.push_back(w);
  }
  // Runs after the stack is filled, and adds one tree item per page in page order, so items_[i]
  // belongs to page i.
  BuildTree();

  auto* right = new QVBoxLayout;
  right->setSpacing(0);
  right->addWidget(header_);
  right->addWidget(stack_, 1);
  auto* top = new QHBoxLayout;
  top->addWidget(tree_);
  top->addLayout(right, 1);

  description_ = new QLabel;
  description_->setWordWrap(true);
  description_->setFrameShape(QFrame::StyledPanel);
  description_->setMargin(6);
  description_->setMinimumHeight(description_->fontMetrics().lineSpacing() * 3 + 14);
  description_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  description_->setTextInteractionFlags(Qt::TextSelectableByMouse);

  findNow_ = new QPushButton("&Find Now");
  refine_ = new QPushButton("Refine Se&arch");
  cancel_ = new QPushButton("Cancel");
  findNow_->setDefault(true);
  connect(findNow_, &QPushButton::clicked, this, [this] { FindNow(); });
  connect(refine_, &QPushButton::clicked, this, [this] { RefineSearch(); });
  connect(cancel_, &QPushButton::clicked, this, [this] { Finish(kCancelCommand, FindMode::New); });
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(findNow_);
  buttons->addWidget(refine_);
  buttons->addWidget(cancel_);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top, 1);
  layout->addWidget(description_);
  layout->addLayout(buttons);

  // Reopens at the page the user last viewed. A stored value outside [0, PageCount) falls back to
  // the first page.
  int first = store_.ReadNumber(platform::Hive::CurrentUser, kFlockviewKey, kDefSearchPageValue, 0);
  if (first < 0 || first >= PageCount()) first = 0;
  // Runs before the tree handler is connected, so this first selection does not write the page
  // number back to the settings.
  ShowPage(first);
  // Remember the page the operator turns to.
  connect(tree_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
    if (!item) return;
    int index = item->data(0, Qt::UserRole).toInt();
    if (index < 0 && item->childCount() > 0) index = item->child(0)->data(0, Qt::UserRole).toInt();
    if (index < 0) return;
    stack_->setCurrentIndex(index);
    header_->setText(Q(criteria_->Page(index).HeaderText()));
    store_.WriteNumber(platform::Hive::CurrentUser, kFlockviewKey, kDefSearchPageValue, index);
  });
  UpdateDescription();
  resize(sizeHint().expandedTo(QSize(860, 600)));
}

CSearchDlg::~CSearchDlg() = default;

// A title "Group::Page" becomes the child "Page" under a top-level "Group" node. The group node is
// created the first time that group appears and is found by a linear search after that. Group
// nodes hold -1 as their page index, and titles without "::" become top-level items.
void CSearchDlg::BuildTree() {
  std::vector<std::pair<std::string, QTreeWidgetItem*>> parents;
  for (int i = 0; i < criteria_->PageCount(); ++i) {
    const std::string& title = criteria_->Page(i).Title();
    const size_t sep = title.find("::");
    QTreeWidgetItem* item = nullptr;
    if (sep == std::string::npos) {
      item = new QTreeWidgetItem(tree_, QStringList(Q(title)));
    } else {
      const std::string group = title.substr(0, sep);
      QTreeWidgetItem* parent = nullptr;
      for (auto& [name, p] : parents)
        if (name == group) parent = p;
      if (!parent) {
        parent = new QTreeWidgetItem(tree_, QStringList(Q(group)));
        parent->setData(0, Qt::UserRole, -1);
        parents.emplace_back(group, parent);
      }
      item = new QTreeWidgetItem(parent, QStringList(Q(title.substr(sep + 2))));
    }
    item->setData(0, Qt::UserRole, i);
    items_.push_back(item);
  }
  tree_->expandAll();
}

// Each widget must exist before RefreshPresetList at the end, because that call fills the list,
// the folder label, the button states and the description.
QWidget* CSearchDlg::BuildPresetsPage() {
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(12, 10, 12, 10);
  auto* listLabel = new QLabel("&Library of Presets");
  presetList_ = new QListWidget;
  listLabel->setBuddy(presetList_);
  presetFolderLabel_ = new QLabel;
  presetFolderLabel_->setWordWrap(true);
  presetFolderLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  auto* descTitle = new QLabel("Description of Selected Preset");
  presetDescription_ = new QLabel;
  presetDescription_->setWordWrap(true);
  presetDescription_->setFrameShape(QFrame::StyledPanel);
  presetDescription_->setMargin(6);
  presetDescription_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  presetDescription_->setMinimumHeight(presetDescription_->fontMetrics().lineSpacing() * 3 + 14);
  loadButton_ = new QPushButton("&Load Selected Preset");
  auto* storeButton = new QPushButton("&Store the Currently Defined Find");
  deleteButton_ = new QPushButton("&Delete Selected Preset");
  auto* folderButton = new QPushButton("&Change Preset Folder");
  connect(loadButton_, &QPushButton::clicked, this, [this] { LoadSelectedPreset(); });
  connect(storeButton, &QPushButton::clicked, this, [this] { StorePreset(); });
  connect(deleteButton_, &QPushButton::clicked, this, [this] { DeleteSelectedPreset(); });
  connect(folderButton, &QPushButton::clicked, this, [this] { ChangePresetFolder(); });
  connect(presetList_, &QListWidget::currentRowChanged, this, [this] { UpdatePresetButtons(); });
  connect(presetList_, &QListWidget::itemDoubleClicked, this, [this] { LoadSelectedPreset(); });

  auto* side = new QVBoxLayout;
  side->addWidget(loadButton_);
  side->addWidget(storeButton);
  side->addWidget(deleteButton_);
  side->addSpacing(12);
  side->addWidget(folderButton);
  side->addStretch(1);
  auto* row = new QHBoxLayout;
  row->addWidget(presetList_, 1);
  row->addLayout(side);
  layout->addWidget(listLabel);
  layout->addLayout(row, 1);
  layout->addWidget(presetFolderLabel_);
  layout->addWidget(descTitle);
  layout->addWidget(presetDescription_);
  RefreshPresetList();
  return page;
}

// Keeps the selected preset across the reload by matching its text. If that preset is gone, the
// first row is selected. An empty list leaves nothing selected, and UpdatePresetButtons then
// disables Load and Delete.
void CSearchDlg::RefreshPresetList() {
  const QString keep = presetList_->currentItem() ? presetList_->currentItem()->text() : QString();
  presetList_->clear();
  for (const std::string& name : ListPresets(presetsFolder_)) presetList_->addItem(Q(name));
  const auto found = presetList_->findItems(keep, Qt::MatchExactly);
  if (!found.isEmpty())
    presetList_->setCurrentItem(found.first());
  else if (presetList_->count() > 0)
    presetList_->setCurrentRow(0);
  presetFolderLabel_->setText("Folder: " + Q(presetsFolder_));
  UpdatePresetButtons();
}

// Load and Delete need a selection. The description shown is read from the selected preset's file
// in the current folder.
void CSearchDlg::UpdatePresetButtons() {
  QListWidgetItem* item = presetList_->currentItem();
  loadButton_->setEnabled(item != nullptr);
  deleteButton_->setEnabled(item != nullptr);
  presetDescription_->setText(
      item ? Q(ReadPresetDescription(PresetPath(presetsFolder_, S(item->text())))) : QString());
}

int CSearchDlg::PageCount() const { return criteria_->PageCount(); }

// Index must be a valid page index, because items_ is used without a bounds check.
void CSearchDlg::ShowPage(int index) {
  tree_->setCurrentItem(items_[index]);
  stack_->setCurrentIndex(index);
  header_->setText(Q(criteria_->Page(index).HeaderText()));
}

int CSearchDlg::CurrentPage() const { return stack_->currentIndex(); }
QWidget* CSearchDlg::PageWidget(int index) const { return stack_->widget(index); }
QString CSearchDlg::HeaderText() const { return header_->text(); }
QString CSearchDlg::DescriptionLine() const { return description_->text(); }

// Pushes the criteria values into every page widget after they change outside the widgets, for
// example when a preset loads, and then rebuilds the description.
void CSearchDlg::RefreshPages() {
  for (CPageWidget* w : pages_)
    if (w) w->Refresh();
  UpdateDescription();
}

void CSearchDlg::UpdateDescription() {
  const FindDescription d = criteria_->Describe(now_);
  description_->setText(kCurrentFindSettings + Q(d.text));
}

// A questions_.message callback replaces the message box. The built-in box shows a warning icon
// for an Ok-only message and a question icon for any other button set.
platform::Answer CSearchDlg::Ask(const std::string& text, const std::string& caption,
                                 platform::Buttons b) {
  if (questions_.message) return questions_.message(text, caption, b);
  widgets::QtUserInteraction ui(this);
  return ui.Message(text, caption, b, b == platform::Buttons::Ok ? platform::Icon::Warning
                                                                  : platform::Icon::Question);
}

// Also refreshes the description line. An invalid find reports its reason and returns false, which
// stops Find Now, Refine and Store.
bool CSearchDlg::CheckValid() {
  const FindDescription d = criteria_->Describe(now_);
  description_->setText(kCurrentFindSettings + Q(d.text));
  if (d.Valid()) return true;
  Ask(InvalidFindMessage(d.validity), kInvalidFindCaption, platform::Buttons::Ok);
  return false;
}

// Cancel closes the dialog as Rejected, and any other command closes it as Accepted. The
// description is captured here so the caller gets the final wording.
void CSearchDlg::Finish(int command, FindMode mode) {
  result_.command = command;
  result_.mode = mode;
  result_.description = criteria_->Describe(now_);
  done(command == kCancelCommand ? QDialog::Rejected : QDialog::Accepted);
}

// Moves the result out. Unless the command was Cancel it also moves the criteria out, which leaves
// criteria_ null, so this is called once, after exec() returns.
FindDialogResult CSearchDlg::TakeResult() {
  FindDialogResult r = std::move(result_);
  if (r.command != kCancelCommand) r.criteria = std::move(criteria_);
  return r;
}

void CSearchDlg::FindNow() {
  if (CheckValid()) Finish(kFindNowCommand, FindMode::New);
}

// Command 0 means the menu was dismissed without a choice, so neither branch below runs and the
// dialog stays open.
void CSearchDlg::RefineSearch() {
  if (!CheckValid()) return;
  int command = 0;
  if (questions_.refineMenu) {
    command = questions_.refineMenu(refine_);
  } else {
    QMenu menu(this);
    QAction* orAction = menu.addAction(kRefineOrText);
    QAction* andAction = menu.addAction(kRefineAndText);
    QAction* chosen = menu.exec(refine_->mapToGlobal(QPoint(0, refine_->height())));
    command = chosen == orAction ? kRefineOrCommand : chosen == andAction ? kRefineAndCommand : 0;
  }
  if (command == kRefineOrCommand) Finish(command, FindMode::Or);
  if (command == kRefineAndCommand) Finish(command, FindMode::And);
}

// The offered description is the current find sentence. The name is filtered again because a
// callback answer does not pass through CStorePresetDlg, and an empty result stores nothing. A
// failed store is reported, but the list is still refreshed, and the stored name is selected when
// found.
void CSearchDlg::StorePreset() {
  if (!CheckValid()) return;
  const std::string offered = criteria_->Describe(now_).text;
  std::optional<std::pair<std::string, std::string>> answer;
  if (questions_.storePreset) {
    answer = questions_.storePreset(offered);
  } else {
    CStorePresetDlg dlg(this, offered);
    if (dlg.exec() == QDialog::Accepted) answer = std::make_pair(dlg.Name(), dlg.Description());
  }
  if (!answer) return;
  const std::string name = FilterPresetName(answer->first);
  if (name.empty()) return;
  // Called only when a preset of that name already exists. Overwriting goes ahead only on Yes.
  const StoreResult r = find::StorePreset(*criteria_, presetsFolder_, name, answer->second, [&] {
    return Ask(kOverwritePresetText, kOverwritePresetCaption, platform::Buttons::YesNo) ==
           platform::Answer::Yes;
  });
  if (r.status == StoreResult::Failed) Ask(r.error, "Store Preset", platform::Buttons::Ok);
  RefreshPresetList();
  const auto found = presetList_->findItems(Q(name), Qt::MatchExactly);
  if (!found.isEmpty()) presetList_->setCurrentItem(found.first());
}

// The notice runs before the file is read. A load error is shown to the user, and RefreshPages
// then shows whatever values are now in the criteria.
void CSearchDlg::LoadSelectedPreset() {
  QListWidgetItem* item = presetList_->currentItem();
  if (!item) return;
  const std::string name = S(item->text());
  if (questions_.loadingNotice)
    questions_.loadingNotice(name);
  else
    ShowLoadingNotice(this, name);
  const std::string error = LoadPresetFile(PresetPath(presetsFolder_, name), *criteria_);
  if (!error.empty()) Ask(error, "Load Preset", platform::Buttons::Ok);
  RefreshPages();
}

void CSearchDlg::DeleteSelectedPreset() {
  QListWidgetItem* item = presetList_->currentItem();
  if (!item) return;
  const std::string name = S(item->text());
  std::string text = kDeletePresetText;
  // The message text carries a "%s" slot, which is replaced with the preset name.
  text.replace(text.find("%s"), 2, name);
  if (Ask(text, kDeletePresetCaption, platform::Buttons::YesNo) != platform::Answer::Yes) return;
  const std::string error = DeletePreset(presetsFolder_, name);
  if (!error.empty()) Ask(error, "Delete Preset", platform::Buttons::Ok);
  RefreshPresetList();
}

// Stores the chosen folder in the settings first and then reads it back, so presetsFolder_ always
// matches what the settings hold. A non-zero result from SetPresetsFolder leaves the current
// folder in place.
void CSearchDlg::ChangePresetFolder() {
  std::optional<std::string> folder;
  if (questions_.chooseFolder) {
    folder = questions_.chooseFolder(kFolderTitle, presetsFolder_);
  } else {
    const QString chosen = QFileDialog::getExistingDirectory(this, kFolderTitle, Q(presetsFolder_));
    if (!chosen.isEmpty()) folder = S(chosen);
  }
  if (!folder) return;
  if (SetPresetsFolder(store_, *folder) != 0) {
    Ask("The presets folder could not be stored in the settings.", "Change Preset Folder",
        platform::Buttons::Ok);
    return;
  }
  presetsFolder_ = find::PresetsFolder(store_);
  RefreshPresetList();
}

// Blocks until the dialog closes and then returns its result. On Cancel the result carries no
// criteria.
FindDialogResult RunFindDialog(QWidget* parent, const FindDialogSetup& setup,
                               FindDialogQuestions questions) {
  CSearchDlg dlg(parent, setup, std::move(questions));
  dlg.exec();
  return dlg.TakeResult();
}

}  // namespace flockview::find::ui
