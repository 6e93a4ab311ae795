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

// Every descendant widget with that objectName.
inline QList<QWidget *> findAllByKey(QWidget *root, const QString &key)
{
    return root ? root->findChildren<QWidget *>(key) : QList<QWidget *>{};
}

} // namespace vo::test
