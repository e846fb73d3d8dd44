// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "filepicker.h"

#include "cloudfile.h"
#include "cloudobject.h"
#include "explorermodel.h"
#include "ui_filepicker.h"

#include <QAction>
#include <QInputDialog>
#include <QMenu>
#include <QRegularExpression>
#include <QSignalBlocker>

#include <utility>

const char file_dialog_filter_reg_exp[] = "([a-zA-Z0-9]*)\\(([a-zA-Z0-9_.*? +;#\\-\\[\\]@\\{\\}/!<>\\$%&=^~:\\|]*)\\)$";

namespace {

// The root already ends in "/", so "/" and "a" give "/a", while "/b" and "a" give "/b/a".
QString joinPath(const QString &folder, const QString &name)
{
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

} // namespace

CloudFileDialog::CloudFileDialog(QString filter, bool saveMode, CloudFile *file, QWidget *parent, Qt::WindowFlags flags)
    : QDialog(parent, flags)
    , m_ui(std::make_unique<Ui::CloudFileDialog>())
    , m_file(file)
    , m_filter(std::move(filter))
    , m_saveMode(saveMode)
{
    m_ui->setupUi(this);

    m_model = new ExplorerModel;
    m_sortModel.setDynamicSortFilter(true);
    m_sortModel.setSourceModel(m_model);

    setUpView();
    connectSignals();

    m_current = m_file->getCloudObject();
    listCurrent();
}

CloudFileDialog::~CloudFileDialog()
{
    m_ui->treeView->setModel(nullptr);
    delete m_model;
    delete m_current;
}

void CloudFileDialog::setUpView()
{
    m_ui->folderNewBtn->setVisible(m_saveMode);
    m_ui->nameEdit->setReadOnly(!m_saveMode);
    m_ui->addExtension->setEnabled(m_saveMode);
    m_ui->addExtension->setChecked(true);

    m_ui->treeView->setModel(&m_sortModel);
    m_ui->treeView->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_ui->treeView->setRootIsDecorated(false);
    m_ui->treeView->setSortingEnabled(true);
    m_ui->treeView->setExpandsOnDoubleClick(false);
    m_ui->treeView->setFocus();
    m_ui->treeView->setContextMenuPolicy(Qt::CustomContextMenu);

    m_ui->showHiddenFiles->setChecked(false);
    m_ui->path->setText(QStringLiteral("/"));

    const QStringList filters = makeFiltersList(m_filter);
    m_ui->filterCombo->addItems(filters);
    m_sortModel.setFilterList(cleanFilterList(filters.isEmpty() ? QStringLiteral("*") : filters.first()));

    m_deleteAction = new QAction(QIcon::fromTheme(QStringLiteral("list-remove")), tr("&Supprimer"), this);
}

void CloudFileDialog::connectSignals()
{
    connect(m_deleteAction, &QAction::triggered, this, &CloudFileDialog::slotRmDir);
    connect(m_ui->filterCombo, &QComboBox::currentIndexChanged, this,
            [this](int entry) { onFilterChanged(m_ui->filterCombo->itemText(entry)); });
    connect(m_ui->cdToParent, &QToolButton::clicked, this, &CloudFileDialog::onCdUp);
    connect(m_ui->showHiddenFiles, &QCheckBox::toggled, &m_sortModel, &ExplorerSortedModel::setShowHiddenFiles);
    connect(m_ui->refreshView, &QToolButton::clicked, this, &CloudFileDialog::onViewRefresh);
    connect(m_ui->treeView, &QTreeView::doubleClicked, this, &CloudFileDialog::onDoubleClicked);
    connect(m_ui->treeView, &QTreeView::clicked, this, &CloudFileDialog::onClicked);
    connect(m_ui->treeView, &QTreeView::customContextMenuRequested, this, &CloudFileDialog::slotContextMenu);
    // By signature text: the list travels as the meta-type registered under
    // the name "QList<CloudObject*>".
    connect(m_file, SIGNAL(objectList(QList<CloudObject *>)), this, SLOT(showListing(QList<CloudObject *>)));
    connect(m_ui->folderNewBtn, &QToolButton::clicked, this, &CloudFileDialog::onMkDir);
}

QUrl CloudFileDialog::selectedFile() const
{
    return m_selected;
}

QStringList CloudFileDialog::makeFiltersList(const QString &filter)
{
    if (filter.isEmpty())
        return QStringList();
    // A line break separates entries only when the text has no ";;"; otherwise it stays part of
    // its entry.
    QString separator = QStringLiteral(";;");
    if (!filter.contains(separator) && filter.contains(QLatin1Char('\n')))
        separator = QStringLiteral("\n");
    return filter.split(separator, Qt::KeepEmptyParts, Qt::CaseSensitive);
}

QStringList CloudFileDialog::cleanFilterList(const QString &filter)
{
    static const QRegularExpression expression(QString::fromLatin1(file_dialog_filter_reg_exp));
    const QRegularExpressionMatch match = expression.match(filter);
    // "Texte (*.cla *.txt)" gives "*.cla" and "*.txt". An entry without a bracketed part is itself
    // taken as the patterns, so a bare "*.cla" works too.
    const QString patterns = match.hasMatch() ? match.captured(2) : filter;
    return patterns.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

void CloudFileDialog::onViewRefresh()
{
    listCurrent();
    showCurrentPath();
}

void CloudFileDialog::onCdUp()
{
    m_current->cdup();
    folderChanged();
}

void CloudFileDialog::onClicked(const QModelIndex &index)
{
    const QSignalBlocker blocker(m_ui->treeView);
    const CloudObject *object = ExplorerModel::objectAt(index);
    if (!object || !isAddressable(object))
        return;
    if (object->isFolder()) {
        m_current->cd(object);
        // The rows go: the object is gone afterwards.
        folderChanged();
    } else {
        m_ui->nameEdit->setText(object->fileName());
    }
}

void CloudFileDialog::onDoubleClicked(const QModelIndex &index)
{
    const QSignalBlocker blocker(m_ui->treeView);
    const CloudObject *object = ExplorerModel::objectAt(index);
    // The click that came first has said why a name cannot be chosen.
    if (!object || object->isFolder() || object->fileName().contains(QLatin1Char('/')))
        return;
    m_ui->nameEdit->setText(object->fileName());
    accept();
}

void CloudFileDialog::onFilterChanged(const QString &filter)
{
    m_sortModel.setFilterList(cleanFilterList(filter));
}

void CloudFileDialog::onMkDir()
{
    bool confirmed = false;
    const QString name = QInputDialog::getText(this, tr("Nouveau répertoire"), tr("Nom du répertoire à créer"),
                                               QLineEdit::Normal, tr("Nouveau répertoire"), &confirmed);
    if (!confirmed || name.isEmpty())
        return;
    const QString before = m_current->fullPath();
    if (m_file->mkdir(m_current, name)) {
        // A back-end may take the dialog into the new folder.
        if (m_current->fullPath() != before)
            folderChanged();
        else
            onViewRefresh();
        return;
    }
    showMessage(QMessageBox::Critical, tr("Création d'un nouveau répertoire"),
                tr("Le répertoire %1 n'a pas étét crée.\nErreur: '%2'").arg(name, m_file->errorString()));
}

void CloudFileDialog::accept()
{
    QString name = m_ui->nameEdit->text();
    if (name.isEmpty())
        return;

    const QStringList &patterns = m_sortModel.filterList();
    if (m_saveMode && m_ui->addExtension->isChecked() && !patterns.isEmpty()) {
        QString extension = patterns.first();
        if (extension.startsWith(QLatin1Char('*')))
            extension.remove(0, 1);
        if (!name.endsWith(extension))
            name += extension;
    }

    m_selected = QUrl();
    m_selected.setScheme(m_file->scheme());
    m_selected.setPath(joinPath(m_current->fullPath(), name), QUrl::DecodedMode);
    QDialog::accept();
}

void CloudFileDialog::slotContextMenu(const QPoint &position)
{
    if (!m_ui->treeView->indexAt(position).isValid())
        return;
    QMenu menu(this);
    menu.addAction(m_deleteAction);
    menu.exec(m_ui->treeView->viewport()->mapToGlobal(position));
}

void CloudFileDialog::slotRmDir()
{
    // A listing may replace the rows, and delete their objects, while a box
    // or the request waits: keep what the messages need, and confirm the
    // object that is still shown.
    const QPersistentModelIndex current(m_ui->treeView->currentIndex());
    const CloudObject *object = ExplorerModel::objectAt(current);
    if (!object)
        return;
    // Named in the folder shown: a listed object need not know its own
    // folder (a Drive one says "/").
    const QString fullPath = joinPath(m_current->fullPath(), object->fileName());
    const bool folder = object->isFolder();

    const QString title = tr("Suppression d'un fichier ou d'un répertoire");
    const QMessageBox::StandardButton answer = showMessage(
        QMessageBox::Warning, title,
        tr("Le %1 %2 va être supprimés\nEtes vous sûr?").arg(folder ? tr("répertoire ") : tr("fichier"), fullPath),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer == QMessageBox::No || !current.isValid())
        return;

    if (m_file->remove(object)) {
        listCurrent();
        return;
    }
    showMessage(QMessageBox::Warning, title,
                tr("Le fichier ou le répertoire %1 n'a pas pu être supprimé.\nErreur: %2")
                    .arg(fullPath, m_file->errorString()));
}

// The chosen file is named by its path: a name holding the separator would
// name another document, which opening would read and saving overwrite.
bool CloudFileDialog::isAddressable(const CloudObject *object)
{
    if (!object->fileName().contains(QLatin1Char('/')))
        return true;
    showMessage(QMessageBox::Warning, windowTitle(),
                tr("Le nom « %1 » contient le caractère « / », qui sépare les dossiers d'un chemin : "
                   "il ne peut pas être choisi ici.")
                    .arg(object->fileName()));
    return false;
}

void CloudFileDialog::showCurrentPath()
{
    m_ui->path->setText(m_current->fullPath());
}

void CloudFileDialog::listCurrent()
{
    const quint64 listing = ++m_latestListing;
    const quint64 outer = std::exchange(m_emittingListing, listing);
    m_file->listObjects(m_current);
    m_emittingListing = outer;
}

// A listing that a later one overtook (the user went elsewhere while it
// waited) is of another folder than the one shown.
void CloudFileDialog::showListing(QList<CloudObject *> objects)
{
    if (m_emittingListing == 0 || m_emittingListing != m_latestListing) {
        qDeleteAll(objects);
        return;
    }
    m_model->onUpdateObjects(objects);
}

// The rows and the name picked are those of the folder shown: they go
// with it, also when the listing of the new one fails.
void CloudFileDialog::folderChanged()
{
    m_model->onUpdateObjects({});
    if (!m_saveMode)
        m_ui->nameEdit->clear();
    showCurrentPath();
    listCurrent();
}

// Remote names and error texts are shown as they are, never as rich text.
QMessageBox::StandardButton CloudFileDialog::showMessage(QMessageBox::Icon icon, const QString &title,
                                                         const QString &text, QMessageBox::StandardButtons buttons,
                                                         QMessageBox::StandardButton defaultButton)
{
    QMessageBox box(icon, title, text, buttons, this);
    box.setTextFormat(Qt::PlainText);
    if (defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(defaultButton);
    return QMessageBox::StandardButton(box.exec());
}
