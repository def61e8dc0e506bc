#pragma once
#include <QDir>
#include <QStringList>
#include <QStringView>

// The entries of a folder whose names end with the suffix (".xml"), in any case, as a
// "*.xml" name filter lists them, in the same order. A name filter is a regular expression,
// and building the first one loads the expression engine: the sign-in reads its folders
// without one.
QStringList entriesEndingWith(const QDir &dir, QStringView suffix, QDir::Filters filters,
                              QDir::SortFlags sort = QDir::NoSort);
