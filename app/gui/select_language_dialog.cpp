/*
 * Lists English first and then each registered language, preselects the current one, and on OK or
 * a double-click passes the chosen row to the language object's Select.
 */
#include "app/gui/select_language_dialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/gui/gui_text.h"
#include "app/shell/language.h"

namespace lumivale::gui {

CSelectLanguageDialog::CSelectLanguageDialog(QWidget* parent, CLanguage& language)
    : QDialog(parent), language_(language) {
    setWindowTitle(Text(text::kSelectLanguage));
    setObjectName("selectLanguageDialog");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(Text(text::kChooseLanguage), this));
    list_ = new QListWidget(this);
    list_->setObjectName("languageList");
    // English is row 0 and the registered languages follow in their order; the row number is what
    // Select receives.
    list_->addItem("English");
    for (const LanguageEntry& e : language.Registered()) list_->addItem(Q(e.name));
    // An untranslated language selects English, and a name that Find cannot locate, giving a
    // negative row, also falls back to row 0.
    const int current = language.Translated() ? language.Find(language.Name()) : 0;
    list_->setCurrentRow(current < 0 ? 0 : current);
    layout->addWidget(list_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(Text(text::kOk));
    buttons->button(QDialogButtonBox::Cancel)->setText(Text(text::kCancelButton));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &CSelectLanguageDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(list_, &QListWidget::itemDoubleClicked, this, &CSelectLanguageDialog::accept);
}

void CSelectLanguageDialog::accept() {
    // With no current row, row 0 (English) is selected.
    language_.Select(list_->currentRow() < 0 ? 0 : list_->currentRow());
    QDialog::accept();
}

}  // namespace lumivale::gui
