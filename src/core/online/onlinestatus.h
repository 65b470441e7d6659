#pragma once

#include <QString>
#include <mutex>

// A value shared between the window thread and the download workers. Every
// read and write goes through one lock, so a worker never sees half a text.
// (A standard mutex rather than QMutex: thread checkers see through it.)
template<typename T>
class SharedValue
{
public:
    explicit SharedValue(T initial = T()) : m_value(std::move(initial)) {}
    SharedValue(const SharedValue &) = delete;
    SharedValue &operator=(const SharedValue &) = delete;

    T get() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_value;
    }
    void set(T value)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_value = std::move(value);
    }

private:
    mutable std::mutex m_mutex;
    T m_value;
};

// The states a download status passes through besides "" (nothing started)
// and the local path (a download or its hand-over is under way).
inline const QString StatusError = QStringLiteral("UPERROR");
inline const QString StatusDone = QStringLiteral("UPSUC");

// The update check: "", the local path of the update description, "UPERROR"
// or "UPSUC".
extern SharedValue<QString> UpdateStatus;
// The banner picture: "", its local path, "UPERROR" or "UPSUC".
extern SharedValue<QString> AdStatus;

// The banner as the update description names it.
extern SharedValue<QString> AdPicUrl;    // picture address ("adpic")
extern SharedValue<QString> AdUrl;       // link opened by a click ("adurl")
extern SharedValue<int> AdHeight;        // strip height in pixels ("adheight")
extern SharedValue<QString> AdPicFile;   // the picture's local path
