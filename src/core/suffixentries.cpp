/*
 * Lists a folder by entry flags alone, then drops names without the suffix, keeping the order.
 */
#include "core/suffixentries.h"

QStringList entriesEndingWith(const QDir &dir, QStringView suffix, QDir::Filters filters, QDir::SortFlags sort)
{
    QStringList names = dir.entryList(filters, sort);
    names.removeIf([suffix](const QString &name) { return !name.endsWith(suffix, Qt::CaseInsensitive); });
    return names;
}
