// The tag list of an inventory page: a row per tag text, numbered in the
// order the tags were first seen, with the count of their sightings.
#pragma once

#include <QHash>
#include <QString>

class QTreeWidget;
class QTreeWidgetItem;

namespace rq71::console {

class TagList {
public:
    TagList() = default;
    // Column 0 of the list holds the position, keyColumn the tag text and
    // countColumn the count.
    TagList(QTreeWidget* list, int keyColumn, int countColumn)
        : list_(list), keyColumn_(keyColumn), countColumn_(countColumn) {}

    struct Sighting {
        QTreeWidgetItem* row;
        bool added;  // the tag is new to the list
    };
    // One sighting of the tag text: a new row after the last, or one more
    // on its own row (the count starts again at 1 past 99999).
    Sighting count(const QString& key);
    // Empties the list.
    void clear();

private:
    QTreeWidget* list_ = nullptr;
    int keyColumn_ = 1;
    int countColumn_ = 2;
    // Row of each listed text, so a sighting costs no walk of the list.
    QHash<QString, int> rows_;
};

}  // namespace rq71::console
