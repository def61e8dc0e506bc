#pragma once
#include "users/kgroup.h"

#include <QComboBox>

class KGroupList;

// A drop-down list of my groups of one kind (or of both kinds), ordered by their folded
// lower-case titles; each entry carries the group id as its user data. It lists the
// groups of the moment it was made.
class WGroupComboBox : public QComboBox
{
    Q_OBJECT
public:
    // The role that holds each entry's sort key.
    static constexpr int SortRole = 33;

    // The groups of the signed-in network.
    explicit WGroupComboBox(EGroupType filter, QWidget *parent = nullptr);
    // The groups of the given list (none when it is null).
    WGroupComboBox(KGroupList *groups, EGroupType filter, QWidget *parent = nullptr);

    EGroupType filter() const { return mFilter; }
    // The sort key of a title: lower case with accented letters folded.
    static QString sortKey(const QString &title);

public slots:
    void addGroup(KGroup *group);

private:
    EGroupType mFilter;
};
