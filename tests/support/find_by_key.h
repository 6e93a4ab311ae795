#pragma once

#include <QObject>
#include <QString>
#include <QWidget>

namespace vo::test {

// The first descendant of root (or root itself) whose objectName is key.
inline QWidget *findByKey(QWidget *root, const QString &key)
{
    if (!root)
        return nullptr;
    if (root->objectName() == key)
        return root;
    return root->findChild<QWidget *>(key, Qt::FindChildrenRecursively);
}

template <typename T>
T *findByKey(QWidget *root, const QString &key)
{
    return qobject_cast<T *>(findByKey(root, key));
}

// The first descendant of root whose accessible name is name (rows built
// from data carry no key of their own).
inline QWidget *findByAccessibleName(QWidget *root, const QString &name)
{
    if (!root)
        return nullptr;
    for (QWidget *w : root->findChildren<QWidget *>())
        if (w->accessibleName() == name)
            return w;
    return nullptr;
}

// Every descendant widget with that objectName.
inline QList<QWidget *> findAllByKey(QWidget *root, const QString &key)
{
    return root ? root->findChildren<QWidget *>(key) : QList<QWidget *>{};
}

} // namespace vo::test
