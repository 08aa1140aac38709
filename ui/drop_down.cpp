/*
 * Builds the editable combo box over its own description model and undoes the selection changes Qt
 * makes by itself. Each "about to" signal from the model calls rememberSelection(), which records
 * whether nothing was selected and what text was typed. The matching "done" signal calls
 * restoreNoSelection() when needed, setting index -1 and putting the text back. hadNoSelection_
 * and removingSelected_ carry state from each "about to" signal to its "done" signal.
 */
#include "ui/drop_down.h"

#include <QLineEdit>
#include <QListView>

namespace quillo::ui {

DropDown::DropDown(QWidget* parent) : QComboBox(parent) {
    setEditable(true);
    // NoInsert keeps Enter from turning the typed text into a new item.
    setInsertPolicy(QComboBox::NoInsert);
    setMaxVisibleItems(8);
    // Sizes are fixed by the window; never measure every item.
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    auto* list = new QListView(this);
    // Uniform sizes let the list lay out its rows without measuring each one.
    list->setUniformItemSizes(true);
    setView(list);
    setModel(&model_);

    // Connected after setModel, so these run after the combo box's own handling of the change.
    connect(&model_, &QAbstractItemModel::rowsAboutToBeInserted, this,
            [this](const QModelIndex&, int, int) { rememberSelection(); });
    connect(&model_, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex&, int, int) {
        // Example: an empty list with no selection gets row 0, Qt selects it, and this resets the
        // index to -1; a selection the user had made is left alone.
        if (hadNoSelection_ && currentIndex() != -1) restoreNoSelection();
    });
    connect(&model_, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex&, int first, int last) {
                rememberSelection();
                // Example: removing rows 2..4 while row 3 is selected sets the flag; with row 6
                // selected it stays clear and Qt keeps that item selected.
                removingSelected_ = currentIndex() >= first && currentIndex() <= last;
            });
    connect(&model_, &QAbstractItemModel::rowsRemoved, this, [this](const QModelIndex&, int, int) {
        if (removingSelected_) restoreNoSelection();
        // Cleared so that the next removal starts without a stale flag.
        removingSelected_ = false;
    });
}

void DropDown::rememberSelection() {
    hadNoSelection_ = currentIndex() == -1;
    editText_ = currentText();
}

void DropDown::restoreNoSelection() {
    // Setting index -1 clears the edit text, so the saved text is put back after it.
    setCurrentIndex(-1);
    setEditText(editText_);
}

}  // namespace quillo::ui
