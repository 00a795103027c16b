/*
 * Sends crash reports as a JSON "$exception" event over HTTP, using a one-thread pool.
 * sendException counts the send as pending and queues a SendJob. The job runs performSend unless
 * the client is stopping, then decrements the count and posts the callback to the message thread.
 * The lock, pending count, shutDown flag and wake event live in a shared Shared object, so a job
 * that outlives the client touches only that. shutdown runs once: it sets the flag, cuts short any
 * retry wait and removes jobs with a bounded wait. Every text taken from the crash passes through
 * scrubPersonalData and is truncated before it goes into the body.
 */
#include "services/TelemetryClient.h"

#include "services/HttpRequest.h"

namespace orvale
{
namespace
{
juce::String limited (const juce::String& text, int n)
{
    return CrashDetector::truncate (text, n);
}

bool isDelimiter (juce::juce_wchar c)
{
    // Words are split at whitespace and at these punctuation marks, so a path inside quotes or
    // brackets is judged on its own.
    return juce::CharacterFunctions::isWhitespace (c) || juce::String ("()[]{}\"'`<>,;=|").containsChar (c);
}

bool isPathLike (const juce::String& word)
{
    if (word.containsChar ('\\'))
        return true;

    if (word.startsWithChar ('/') || word.startsWith ("~/") || word.startsWith ("./") || word.startsWith ("../"))
        return true;

    // A drive ("C:/...") or a scheme ("file:///...").
    if (word.length() >= 3 && word[1] == ':' && word[2] == '/')
        return true;

    return word.retainCharacters ("/").length() >= 2;
}

/** Every occurrence of what, not inside a longer word, replaced. */
juce::String replaceWord (const juce::String& text, const juce::String& what)
{
    if (what.isEmpty())
        return text;

    juce::String out;
    int from = 0;

    for (;;)
    {
        const int at = text.indexOfIgnoreCase (from, what);

        if (at < 0)
            break;

        const int end = at + what.length();
        const bool startsWord = at == 0 || ! juce::CharacterFunctions::isLetterOrDigit (text[at - 1]);
        const bool endsWord = end >= text.length() || ! juce::CharacterFunctions::isLetterOrDigit (text[end]);

        out << text.substring (from, at) << (startsWord && endsWord ? juce::String (TelemetryClient::redacted) : text.substring (at, end));
        from = end;
    }

    return out + text.substring (from);
}

juce::String osName()
{
    const auto name = limited (juce::SystemStats::getOperatingSystemName(), 60);
    return name.isNotEmpty() ? name : "Unknown";
}

juce::String cpuName()
{
    auto name = juce::SystemStats::getCpuModel().trim();

    if (name.isEmpty())
        name = juce::SystemStats::getCpuVendor().trim();

    return limited (name.isNotEmpty() ? name : "Unknown CPU", 60);
}

juce::DynamicObject::Ptr object()
{
    return new juce::DynamicObject();
}
} // namespace

//==============================================================================
class TelemetryClient::SendJob : public juce::ThreadPoolJob
{
public:
    // The crash info and context are held by value in the job, and the shared state through the
    // shared_ptr.
    SendJob (std::shared_ptr<Shared> s, const CrashInfo& i, const TelemetryContext& c, Callback cb)
        : juce::ThreadPoolJob ("TelemetrySendJob"), shared (std::move (s)), info (i), context (c), callback (std::move (cb))
    {
    }

    JobStatus runJob() override
    {
        // Checked before sending, and shouldExit is also handed to performSend so that a send
        // already running can abort.
        if (! shouldExit() && ! shared->shutDown.load())
        {
            const auto result = performSend (info, context, *shared, [this] { return shouldExit(); });
            notifyCompletion (result);
        }
        else
        {
            notifyCompletion ({}); // dropped: the client is stopping
        }

        return jobHasFinished;
    }

private:
    // The callback is swapped out under the lock, so each job delivers it at most once and
    // decrements pending exactly once. No callback is posted after shutdown or when no message
    // manager exists.
    void notifyCompletion (const CrashSendResult& result)
    {
        Callback cb;
        {
            const juce::ScopedLock sl (shared->lock);
            std::swap (cb, callback);
            --shared->pending;
        }

        if (cb == nullptr || shared->shutDown.load() || juce::MessageManager::getInstanceWithoutCreating() == nullptr)
            return;

        // Checked again where it is delivered: a shutdown between posting and
        // delivery drops it.
        juce::MessageManager::callAsync ([s = shared, cb = std::move (cb), result]
        {
            if (! s->shutDown.load())
                cb (result);
        });
    }

    std::shared_ptr<Shared> shared;
    CrashInfo info;
    TelemetryContext context;
    Callback callback;
};

//==============================================================================
TelemetryClient::TelemetryClient() : juce::ThreadPool (1)
{
    actor.activate (lifetime.getTag(), "ThreadPool", "ThreadPool");
}

TelemetryClient::~TelemetryClient()
{
    shutdown();
}

// Counts sends that are queued or running; reset to 0 by shutdown.
int TelemetryClient::getNumPendingSends() const
{
    const juce::ScopedLock sl (shared->lock);
    return shared->pending;
}

// Calls made after shutdown are ignored, and their callback is never called. pending is raised
// before addJob, so the count covers the job from the moment it is queued. The pool deletes the
// job when it finishes.
void TelemetryClient::sendException (const CrashInfo& info, const TelemetryContext& context, Callback onComplete)
{
    if (shared->shutDown.load())
        return;

    {
        const juce::ScopedLock sl (shared->lock);
        ++shared->pending;
    }

    addJob (new SendJob (shared, info, context, std::move (onComplete)), true);
}

void TelemetryClient::shutdown()
{
    // exchange makes the body run only once, including when the destructor calls it after an
    // explicit shutdown.
    if (shared->shutDown.exchange (true))
        return;

    // The running send notices within a poll interval; the wait is bounded
    // all the same, and a send that outlives it touches only shared state.
    shared->wake.signal();
    removeAllJobs (true, 2000);

    {
        const juce::ScopedLock sl (shared->lock);
        // Jobs removed before they ran never reach notifyCompletion, so their count is cleared
        // here.
        shared->pending = 0;
    }

    actor.deactivate();
}

//==============================================================================
juce::String TelemetryClient::scrubPersonalData (const juce::String& text)
{
    // Walked by code point: indexing a string from outside can disagree with
    // its own length.
    juce::Array<juce::juce_wchar> chars;

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        // Stops at a null code point, even if the string holds more.
        if (c == 0)
            break;

        chars.add (c);
    }

    juce::String out;
    const int n = chars.size();

    // Each maximal run of non-delimiters is judged as one word. Delimiters are copied through, so
    // the text keeps its shape.
    for (int i = 0; i < n;)
    {
        if (isDelimiter (chars[i]))
        {
            out << juce::String::charToString (chars[i]);
            ++i;
            continue;
        }

        int end = i;
        juce::String word;

        while (end < n && ! isDelimiter (chars[end]))
            word << juce::String::charToString (chars[end++]);

        out << (isPathLike (word) ? juce::String (redacted) : word);
        i = end;
    }

    // The home path is replaced ignoring case. A length of 1 or less (such as "/") is skipped,
    // because replacing it would hit every slash.
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getFullPathName();

    if (home.length() > 1)
        out = out.replace (home, redacted, true);

    // Logon and full user names are trimmed and must be at least 2 characters before they are
    // replaced as whole words.
    for (const auto& name : { juce::SystemStats::getLogonName(), juce::SystemStats::getFullUserName() })
        if (name.trim().length() >= 2)
            out = replaceWord (out, name.trim());

    return out;
}

juce::var TelemetryClient::buildEventBody (const CrashInfo& info, const TelemetryContext& context)
{
    juce::Array<juce::var> frames;

    // At most maxFrames frames are kept, and frames without a function name are dropped.
    for (int i = 0; i < std::min (info.frames.size(), CrashDetector::maxFrames); ++i)
    {
        const auto& f = info.frames.getReference (i);

        if (f.function.isEmpty())
            continue;

        auto frame = object();
        frame->setProperty ("platform", "custom");
        frame->setProperty ("lang", "cpp");
        frame->setProperty ("function", limited (scrubPersonalData (f.function), 80));

        // Backslashes are normalised first, so only the last path component is kept on any
        // platform.
        const auto file = f.file.replaceCharacter ('\\', '/').fromLastOccurrenceOf ("/", false, false);

        if (file.isNotEmpty())
            frame->setProperty ("filename", limited (scrubPersonalData (file), 80));

        if (f.line > 0)
            frame->setProperty ("lineno", f.line);

        frame->setProperty ("in_app", f.inApp);
        frames.add (juce::var (frame.get()));
    }

    // An empty stack still gets one frame, named after the exception type, or "Unknown" if there
    // is none.
    if (frames.isEmpty())
    {
        auto frame = object();
        frame->setProperty ("platform", "custom");
        frame->setProperty ("lang", "cpp");
        frame->setProperty ("function", limited (info.type.isNotEmpty() ? scrubPersonalData (info.type) : juce::String ("Unknown"), 80));
        frame->setProperty ("in_app", true);
        frames.add (juce::var (frame.get()));
    }

    auto stacktrace = object();
    stacktrace->setProperty ("type", "raw");
    stacktrace->setProperty ("frames", frames);

    auto mechanism = object();
    mechanism->setProperty ("handled", false);
    mechanism->setProperty ("synthetic", false);

    auto exception = object();
    exception->setProperty ("type", limited (scrubPersonalData (info.type), 80));
    exception->setProperty ("value", limited (scrubPersonalData (info.message), 80));
    exception->setProperty ("mechanism", juce::var (mechanism.get()));
    exception->setProperty ("stacktrace", juce::var (stacktrace.get()));

    auto properties = object();
    // distinct_id falls back to "test" when the context has none.
    properties->setProperty ("distinct_id", context.distinctId.isNotEmpty() ? context.distinctId : juce::String ("test"));
    properties->setProperty ("plugin", context.plugin);
    properties->setProperty ("plugin_version", context.pluginVersion);
    properties->setProperty ("os", osName());
    properties->setProperty ("daw", "Unknown");
    properties->setProperty ("gpu", "unsupported");
    properties->setProperty ("cpu", cpuName());
    properties->setProperty ("session_id", context.sessionId);
    properties->setProperty ("$exception_fingerprint", info.fingerprint);
    properties->setProperty ("$exception_list", juce::Array<juce::var> { juce::var (exception.get()) });

    auto body = object();
    body->setProperty ("api_key", context.apiKey);
    body->setProperty ("event", "$exception");
    body->setProperty ("properties", juce::var (properties.get()));
    return juce::var (body.get());
}

CrashSendResult TelemetryClient::performSend (const CrashInfo& info, const TelemetryContext& context, Shared& shared,
                                              const std::function<bool()>& jobShouldExit)
{
    // Without a key, the send fails without touching the network.
    if (context.apiKey.trim().isEmpty())
        return { false, "Missing PostHog API key" };

    // The body is serialised once and reused for both attempts.
    const auto text = juce::JSON::toString (buildEventBody (info, context), false, 15).toStdString();
    const auto stopping = [&] { return shared.shutDown.load() || (jobShouldExit && jobShouldExit()); };
    CrashSendResult result;

    // Two attempts at most. The second waits up to 120 ms on wake, which shutdown signals to end
    // the wait early.
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        if (attempt > 0)
            shared.wake.wait (120);

        if (stopping())
            return { false, "Telemetry shutdown" };

        HttpRequest::Options options;
        options.connectTimeoutMs = 600;
        options.maxRedirects = 1;
        // stopping is passed as the request's abort check, so a shutdown ends an attempt in
        // flight.
        const auto response = HttpRequest::post (context.endpoint, text, { "Content-Type: application/json" }, options, stopping);

        if (response.aborted)
            return { false, "Telemetry shutdown" };

        // An unreachable endpoint keeps its message and goes on to the next attempt. After the
        // last attempt, the latest failure is returned.
        if (! response.received)
        {
            result = { false, "Unable to reach telemetry endpoint" };
            continue;
        }

        // A server error is not a delivery, whatever its body says.
        if (! HttpRequest::isSuccessStatus (response.status))
        {
            result = { false, "HTTP " + juce::String (response.status) };
            continue;
        }

        const auto received = response.bodyText();
        const auto lower = received.toLowerCase();

        // A success status whose body contains one of these words still counts as failed. A 200
        // reading "Unauthorized" is reported with the first 120 characters of the body.
        if (lower.contains ("error") || lower.contains ("not found") || lower.contains ("unauthorized") || lower.contains ("forbidden"))
        {
            result = { false, limited (received, 120) };
            continue;
        }

        return { true, {} };
    }

    return result;
}

} // namespace orvale
