// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef FILEPICKER_H
#define FILEPICKER_H

#include <QDialog>
#include <QMessageBox>
#include <QStringList>
#include <QUrl>

#include <memory>

#include "explorersortedmodel.h"

class CloudFile;
class CloudObject;
class ExplorerModel;
class QAction;
namespace Ui {
class CloudFileDialog;
}

// Matches a filter entry such as "Fichier korvanel (*.cla)"; the second
// group holds the patterns. A global under the name it has always had.
extern const char file_dialog_filter_reg_exp[];

// Modal chooser of a file on a storage service: browses the folders of the
// service through a device and builds the URL of the chosen file.
class CloudFileDialog : public QDialog
{
    Q_OBJECT
public:
    CloudFileDialog(QString filter, bool saveMode, CloudFile *file, QWidget *parent = nullptr,
                    Qt::WindowFlags flags = Qt::WindowFlags());
    ~CloudFileDialog() override;

    QUrl selectedFile() const;

    // The entries of a filter text ("a (*.x);;b (*)", or one entry a line).
    static QStringList makeFiltersList(const QString &filter);
    // The wildcard patterns of one filter entry.
    static QStringList cleanFilterList(const QString &filter);

private Q_SLOTS:
    void onViewRefresh();
    void onCdUp();
    void onClicked(const QModelIndex &index);
    void onDoubleClicked(const QModelIndex &index);
    void onFilterChanged(const QString &filter);
    void onMkDir();
    void accept() override;
    void slotContextMenu(const QPoint &position);
    void slotRmDir();
    void showListing(QList<CloudObject *> objects);

private:
    void setUpView();
    void connectSignals();
    bool isAddressable(const CloudObject *object);
    void showCurrentPath();
    // Lists the current folder; its rows are shown only if no later listing
    // started meanwhile.
    void listCurrent();
    void folderChanged();
    QMessageBox::StandardButton showMessage(QMessageBox::Icon icon, const QString &title, const QString &text,
                                            QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                            QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);

    std::unique_ptr<Ui::CloudFileDialog> m_ui;
    CloudFile *m_file;
    CloudObject *m_current = nullptr;
    ExplorerModel *m_model = nullptr;
    ExplorerSortedModel m_sortModel;
    QUrl m_selected;
    QString m_filter;
    bool m_saveMode;
    QAction *m_deleteAction = nullptr;
    // The listings under way nest: the latest one started, and the one
    // whose call is innermost (the one that emits now), 0 for none.
    quint64 m_latestListing = 0;
    quint64 m_emittingListing = 0;
};

#endif // FILEPICKER_H
