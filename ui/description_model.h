#pragma once

#include <QAbstractListModel>

#include "catalogue/description_list.h"

namespace quillo::ui {

// The drop-down's own item list, and at the same time the catalogue's description list: the
// drop-down shows these items, not a copy of them. Items are kept as bytes and decoded only
// for the rows the drop-down draws.
class DescriptionModel final : public QAbstractListModel, public DescriptionList {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

protected:
    void willInsert(int first, int last) override { beginInsertRows({}, first, last); }
    void didInsert() override { endInsertRows(); }
    void willRemove(int index) override { beginRemoveRows({}, index, index); }
    void didRemove() override { endRemoveRows(); }
};

}  // namespace quillo::ui
