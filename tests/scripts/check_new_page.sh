#!/usr/bin/env bash
# tests/scripts/check_new_page.sh [SCRATCH_DIR]
#
# Adds a page to a scratch copy of the tree by the steps of docs/extending.md
# ("Adding a page") after building the copy once as it is, then builds it with
# the command the docs give and runs the new page's program-level test and
# every test of the suites that walk the window's pages (shell_suite,
# program_suite and the layout test, PageLayout.*). Each step fails with its
# name when the code it edits no longer looks as the document says. Not run by
# the suite (the copy builds the whole program, and the layout test walks
# every page under Xvfb: some minutes with a warm compiler cache): run it
# after a change to the page road or to the document. SCRATCH_DIR defaults to
# ${TMPDIR:-/tmp}/varenholt-new-page and is removed when every check passed.
#
# The page, TCheckPage in construction/forms/, has a button that counts its
# clicks through a signal of its own, so the build must run the toolkit's code
# generator for the new file; it is added after the title page ("TabSheet10",
# tab index 9), and the language file's [General] key 88 captions its tab.
set -euo pipefail
repo="$(cd "$(dirname "$0")/../.." && pwd)"
scratch="${1:-${TMPDIR:-/tmp}/varenholt-new-page}"
mkdir -p "$scratch"
scratch="$(cd "$scratch" && pwd)"
tree="$scratch/tree"
jobs="${VARENHOLT_JOBS:-$(nproc)}"
source "$repo/tests/scripts/scratch_copy.sh"

start=$SECONDS
step() { echo "== [$((SECONDS - start)) s] $*"; }
fail() { echo "FAILED: $*"; exit 1; }
# insert_after FILE PATTERN TEXT: TEXT as new lines after the one line that
# matches PATTERN (an extended regular expression).
insert_after() {
  local file="$1" pattern="$2" text="$3" n
  n="$(grep -cE -- "$pattern" "$file" || true)"
  ((n == 1)) || fail "$file: $n lines match /$pattern/ (docs/extending.md's step does not fit the code)"
  TEXT="$text" awk -v pattern="$pattern" '{ print } $0 ~ pattern { print ENVIRON["TEXT"] }' "$file" >"$file.new"
  mv "$file.new" "$file"
}
# replace FILE OLD NEW: the one line that is exactly OLD becomes NEW.
replace() {
  local file="$1" old="$2" new="$3" n
  n="$(grep -cxF -- "$old" "$file" || true)"
  ((n == 1)) || fail "$file: $n lines read '$old' (docs/extending.md's step does not fit the code)"
  OLD="$old" NEW="$new" awk '$0 == ENVIRON["OLD"] { print ENVIRON["NEW"]; next } { print }' "$file" >"$file.new"
  mv "$file.new" "$file"
}

step "a copy of the tree in $tree, built as it is"
scratch_copy "$repo" "$tree"
cd "$tree"
source scripts/configs.sh
bash scripts/build.sh build "${NORMAL_OPTIONS[@]}" -- varenholt program_suite shell_suite program_layout_test \
  >"$scratch/build-1.log" 2>&1 ||
  fail "the copy as it is did not build (see $scratch/build-1.log)"

step "1. the class, in construction/forms/"
cat >construction/forms/CheckPage.h <<'CODE'
#pragma once
// A page that counts the clicks on its button.
#include <QObject>

class QLabel;
class QPushButton;
class QWidget;
class TFrame;

class TCheckPage : public QObject {
    Q_OBJECT
public:
    explicit TCheckPage(TFrame* form);

    // Makes the page's controls into its sheet and connects them.
    void Build(QWidget* sheet);

    QPushButton* CheckButton = nullptr;
    QLabel* CheckLabel = nullptr;   // the clicks so far

signals:
    void Counted(int clicks);

private:
    TFrame* form_;
    int clicks_ = 0;
};
CODE
cat >construction/forms/CheckPage.cpp <<'CODE'
#include "construction/forms/CheckPage.h"

#include "common/forms/Controls.h"
#include "state/forms/Frame.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TCheckPage::TCheckPage(TFrame* form) : QObject(form), form_(form) {}

void TCheckPage::Build(QWidget* sheet)
{
    auto* layout = new QVBoxLayout(sheet);
    CheckButton = MakeButton(sheet, "CheckButton", "Count");
    CheckLabel = MakeLabel(sheet, "CheckLabel", "0");
    layout->addWidget(CheckButton);
    layout->addWidget(CheckLabel);
    layout->addStretch();
    connect(CheckButton, &QPushButton::clicked, this, [this] { emit Counted(++clicks_); });
    connect(this, &TCheckPage::Counted, this, [this](int clicks) { CheckLabel->setText(QString::number(clicks)); });
}
CODE

step "2. the frame: state/forms/Frame.h"
insert_after state/forms/Frame.h '^class TTitlePage; ' 'class TCheckPage;            // construction/forms/CheckPage.h'
insert_after state/forms/Frame.h '^    TPageRef<TTitlePage> TitlePage;$' '    TPageRef<TCheckPage> CheckPage;'

step "3. the window: shell/forms/FormR.cpp and FormR.h"
insert_after shell/forms/FormR.cpp '^#include "construction/forms/TsConstructorPage.h"$' \
  '#include "construction/forms/CheckPage.h"'
# The page table's last row is the title page's.
insert_after shell/forms/FormR.cpp '^             TitlePage->Build\(sheet\);$' '         }},
        {"TabSheet10", "Check Page", [this](QWidget* sheet) {
             CheckPage = new TCheckPage(this);
             CheckPage->Build(sheet);'
insert_after shell/forms/FormR.cpp '^    TitlePage\.BuiltBy\(&Sheets\[8\]\);$' '    CheckPage.BuiltBy(&Sheets[9]);'
replace shell/forms/FormR.h '    TSheetBuilder Sheets[9];   // in tab order' '    TSheetBuilder Sheets[10];  // in tab order'

step "4. tab indexes: the new tab comes last, no other tab moves"

step "5. the language tab map: the first free [General] key, 88"
if grep -qE '\{88, "|Key\(88\)' shell/LanguageTexts.cpp; then fail "[General] key 88 is taken"; fi
insert_after shell/LanguageTexts.cpp '\{86, "Help_2a"\},$' '        {88, "TabSheet10"},'

step "6., 7. no controls set by name, no talking to other pages"

step "8. tests: the page's program-level test and the window's page list"
cat >tests/program/test_check_page.cpp <<'CODE'
#include "ProgramFixture.h"

#include "construction/forms/CheckPage.h"
#include "shell/forms/FormR.h"

#include <QLabel>
#include <QTabWidget>

#include <fstream>

namespace {

constexpr int CheckTab = 9;

class CheckPageTest : public TProgramFixture {
protected:
    // A language file that captions the new tab.
    void BeforeStart() override
    {
        std::ofstream(PathOf("Settings/Langu_1.ini"), std::ios::binary)
            << "[Language ini file]\r\nSoftware=SW-7602\r\nLanguage=Magyar\r\n[General]\r\nS88=Clicks\r\n";
    }
};

} // namespace

TEST_F(CheckPageTest, CountsTheClicksOnItsButton)
{
    EXPECT_EQ(Window()->PageControl1->tabText(CheckTab), "Clicks");
    ASSERT_TRUE(SelectPage(CheckTab));
    ASSERT_TRUE(Click("CheckButton"));
    ASSERT_TRUE(Click("CheckButton"));
    EXPECT_EQ(Window()->CheckPage->CheckLabel->text(), "2");
}
CODE
insert_after tests/shell/test_main_window.cpp '^        \{"TabSheet8", "Diagnostics"\}, \{"TabSheet7", "SW-7602"\},$' \
  '        {"TabSheet10", "Check Page"},'

targets=(varenholt program_suite shell_suite program_layout_test)
step "the next build: cmake --build build -j$jobs --target ${targets[*]}"
cmake --build build -j"$jobs" --target "${targets[@]}" >"$scratch/build-2.log" 2>&1 ||
  fail "the build with the new page (see $scratch/build-2.log)"

step "its test, every test of shell_suite and program_suite, and PageLayout: cd build && ctest -R ..."
suites="$(for p in shell_suite program_suite; do
  QT_QPA_PLATFORM=offscreen "build/bin/$p" --gtest_list_tests | sed -n 's/^\([A-Za-z0-9_]*\)\.$/\1/p'
done | sort -u | paste -sd'|')|PageLayout"
[[ "|$suites|" == *"|CheckPageTest|"* ]] || fail "the new test is not in program_suite"
(cd build && ctest -R "^($suites)\\." -j"$jobs" --timeout 300 --output-on-failure) >"$scratch/ctest.log" 2>&1 ||
  { tail -n 60 "$scratch/ctest.log"; fail "tests failed (see $scratch/ctest.log)"; }
grep -E '^[0-9]+% tests passed' "$scratch/ctest.log"

cd /
rm -rf "$scratch"
step "a page added as docs/extending.md says builds, and the tests pass"
