#include "reader/tag_list.h"

#include <QTreeWidget>

namespace rq71::console {

TagList::Sighting TagList::count(const QString& key) {
    QTreeWidgetItem* item = nullptr;
    // The index holds the row added last for each text; a list emptied
    // behind the index's back finds no row there.
    const auto row = rows_.constFind(key);
    if (row != rows_.cend()) item = list_->topLevelItem(*row);
    if (item != nullptr && item->text(keyColumn_) != key) item = nullptr;
    const bool added = item == nullptr;
    if (added) {
        item = new QTreeWidgetItem(list_);
        const int position = list_->topLevelItemCount();
        item->setText(0, QString::number(position));
        rows_.insert(key, position - 1);
    }
    const QString seen = item->text(countColumn_);
    if (item->text(keyColumn_) == key && !seen.isEmpty() && seen != QStringLiteral("99999")) {
        item->setText(countColumn_, QString::number(seen.toInt() + 1));
    } else {
        item->setText(countColumn_, QStringLiteral("1"));
        item->setText(keyColumn_, key);
    }
    return {item, added};
}

void TagList::clear() {
    list_->clear();
    rows_.clear();
}

}  // namespace rq71::console
