/*
 * Exposes the catalogue's byte descriptions as a flat Qt list model, decoding each item to text
 * only when it is asked for.
 */
#include "ui/description_model.h"

#include "ui/text_bytes.h"

namespace quillo::ui {

int DescriptionModel::rowCount(const QModelIndex& parent) const {
    // The list is flat: a valid parent has no children.
    return parent.isValid() ? 0 : count();
}

QVariant DescriptionModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || !holds(index.row())) return {};
    if (role == Qt::DisplayRole || role == Qt::EditRole) return toText(at(index.row()));
    return {};
}

}  // namespace quillo::ui
