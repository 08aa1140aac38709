#pragma once

#include <QComboBox>

#include "ui/description_model.h"

namespace quillo::ui {

// An editable drop-down whose item list is the catalogue's description list and whose
// selection only the user makes. Qt's combo box would otherwise change the list or the
// selection on its own: it inserts typed text on Enter, selects the first item added to an
// empty list, and selects a neighbour when the selected item is removed. Here the typed text
// never becomes an item, adding never selects, and removing the selected item leaves no
// selection (index -1), with the typed text left as it was.
class DropDown final : public QComboBox {
    Q_OBJECT
public:
    explicit DropDown(QWidget* parent = nullptr);

    DescriptionModel& descriptions() { return model_; }

private:
    void rememberSelection();
    void restoreNoSelection();

    DescriptionModel model_;
    bool hadNoSelection_ = false;
    bool removingSelected_ = false;
    QString editText_;
};

}  // namespace quillo::ui
