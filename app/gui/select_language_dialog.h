#pragma once
// "Select Language": English and every installed language file; the choice is
// written to "language.set" and takes effect at once.

#include <QDialog>

class QListWidget;

namespace lumivale {
class CLanguage;
}

namespace lumivale::gui {

class CSelectLanguageDialog : public QDialog {
    Q_OBJECT
public:
    CSelectLanguageDialog(QWidget* parent, CLanguage& language);

protected:
    void accept() override;

private:
    CLanguage& language_;
    QListWidget* list_;
};

}  // namespace lumivale::gui
