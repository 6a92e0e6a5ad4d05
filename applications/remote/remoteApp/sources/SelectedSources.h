#pragma once

#include <QList>
#include <QMetaType>
#include <QSet>

// The sources the views want shown: a set of primary ids and an ordered list of further ones.
struct SelectedSources
{
    QSet<quint8> primary;
    QList<quint8> further;

    bool operator==(const SelectedSources& other) const { return primary == other.primary && further == other.further; }
    bool operator!=(const SelectedSources& other) const { return !(*this == other); }
};

Q_DECLARE_METATYPE(SelectedSources)
