#pragma once
#include "platform/ksecretstore.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <utility>

// An in-memory secret store that takes the keychain's place while it lives; reads answer
// from the event loop, as the keychain does. With unavailable set it acts as a computer
// where no keychain service answers: nothing is read or kept.
class KTestSecretStore : public KSecretStore
{
public:
    KTestSecretStore() { KSecretStore::setInstance(this); }
    ~KTestSecretStore() override { KSecretStore::setInstance(nullptr); }

    void readSecret(const QString &key, QObject *context, ReadCallback done) override
    {
        const QString secret = unavailable ? QString() : secrets.value(key);
        if (holdReads) {
            mHeld.append({QPointer<QObject>(context), [done, secret] { done(secret); }});
            return;
        }
        QTimer::singleShot(0, context, [done, secret] { done(secret); });
    }
    // Answers the reads held so far, as a slow keychain does at last; how many.
    int releaseReads()
    {
        const auto held = std::exchange(mHeld, {});
        for (const auto &read : held) {
            if (read.first)
                read.second();
        }
        return int(held.size());
    }
    void writeSecret(const QString &key, const QString &secret) override
    {
        if (!unavailable)
            secrets.insert(key, secret);
    }
    void removeSecret(const QString &key) override
    {
        if (!unavailable)
            secrets.remove(key);
    }
    void lookupSecret(const QString &key, QObject *context, LookupCallback done) override
    {
        const bool failed = unavailable;
        const QString secret = failed ? QString() : secrets.value(key);
        QTimer::singleShot(0, context, [done, secret, failed] {
            done(secret, failed, failed ? QStringLiteral("No keychain service answered") : QString());
        });
    }
    void saveSecret(const QString &key, const QString &secret, QObject *context, SaveCallback done) override
    {
        writeSecret(key, secret);
        const bool saved = !unavailable;
        QTimer::singleShot(0, context, [done, saved] {
            done(saved, saved ? QString() : QStringLiteral("No keychain service answered"));
        });
    }

    QHash<QString, QString> secrets;
    bool unavailable = false;
    // Reads wait for releaseReads(), as with a keychain that answers late.
    bool holdReads = false;

private:
    QList<QPair<QPointer<QObject>, std::function<void()>>> mHeld;
};
