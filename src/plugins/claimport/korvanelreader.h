// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef KORVANELREADER_H
#define KORVANELREADER_H

#include "fileimportinterface.h"

#include <QObject>

class InputStream;

// Imports a document file of the application's Windows predecessor.
class KorvanelImportPlugin : public QObject, public FileImportInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.korvanel.xmlimport")
    Q_INTERFACES(FileImportInterface)

public:
    KorvanelImportPlugin();
    ~KorvanelImportPlugin() override;

    QString format() const override;
    bool fileImport(QString &path) override;
    void finish() override;

    // Reads a whole document from the stream, appending its records to the
    // lists. Throws a translated QString for the plug-in's own checks, and
    // lets archive errors (CArchiveException) and record-body failures
    // (const char *) pass.
    bool loadKorvanelData(InputStream &in);
    void loadDeviseList(InputStream &in);
    void loadFolderImputList(InputStream &in, int schema);
    void loadMouvList(InputStream &in);

private:
    void loadAccountList(InputStream &in);
    void fixCredits();

    quint16 m_version = 0;
};

#endif // KORVANELREADER_H
