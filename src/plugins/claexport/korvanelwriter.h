// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef KORVANELWRITER_H
#define KORVANELWRITER_H

#include "fileexportinterface.h"

#include <QHash>
#include <QObject>

// Declares a QObject plug-in that implements FileExportInterface and writes through an
// OutputStream. The check methods are const and return nothing, so they hand no result back to a
// caller, while the store methods take the stream they write to. The frequent uses, grouped in a
// hash with int keys, go by const reference to the layout and account checks and to the document
// and account writers, so one grouping can serve them.
class OutputStream;

// Saves the host's records as a document file of its Windows predecessor.
class KorvanelExportPlugin : public QObject, public FileExportInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.korvanel.korvanelwriter")
    Q_INTERFACES(FileExportInterface)

public:
    KorvanelExportPlugin();
    ~KorvanelExportPlugin() override;

    QString format() const override;
    bool fileExport(QString &path) override;

    bool storeKorvanelData(OutputStream &out);
    void storeSecurities(OutputStream &out);
    void storeCostCenters(OutputStream &out);
    void storeTransactions(OutputStream &out);

private:
    QHash<int, QList<FrequentUse>> frequentUsesByAccount() const;
    void checkLayout(const QHash<int, QList<FrequentUse>> &usesByAccount) const;
    void checkSecurities() const;
    void checkCurrencies() const;
    void checkCostCenters() const;
    void checkAccounts(const QHash<int, QList<FrequentUse>> &usesByAccount) const;
    void checkAccount(const Account &account, const QList<FrequentUse> &uses) const;
    void checkTransactions() const;
    bool storeDocument(OutputStream &out, const QHash<int, QList<FrequentUse>> &usesByAccount);
    void storeAccounts(OutputStream &out, const QHash<int, QList<FrequentUse>> &usesByAccount);
    void clearLists();
};

#endif // KORVANELWRITER_H
