#include "SecretServiceStore.h"

#include "core/OpenSslUtil.h"

#include <libsecret/secret.h>
#include <openssl/crypto.h>

#include <cstdlib>
#include <future>
#include <mutex>
#include <thread>

namespace PxaSecretService {

using PxaUtils::KeyWrappingStore;
using PxaUtils::WrappingKey;
using Result = KeyWrappingStore::Result;

namespace {

constexpr const char* ApplicationName = "Parcelix";

const SecretSchema& wrappingSchema()
{
    static const SecretSchema schema = [] {
        SecretSchema s {};
        s.name = "org.parcelix.KeyWrapping";
        // GNOME Keyring cannot match the schema name of an item in a locked
        // collection, so only the two attributes identify an item.
        s.flags = SECRET_SCHEMA_DONT_MATCH_NAME;
        s.attributes[0] = {"application", SECRET_SCHEMA_ATTRIBUTE_STRING};
        s.attributes[1] = {"key-file", SECRET_SCHEMA_ATTRIBUTE_STRING};
        s.attributes[2] = {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING};
        return s;
    }();
    return schema;
}

GHashTable* attributesFor(const std::string& keyFileName)
{
    return secret_attributes_build(
        &wrappingSchema(), "application", ApplicationName, "key-file", keyFileName.c_str(), nullptr);
}

bool environmentSet(const char* name)
{
    const char* value = std::getenv(name);
    return value && *value;
}

bool sessionBusNamed()
{
    return environmentSet("DBUS_SESSION_BUS_ADDRESS");
}

// A call may show the keyring's unlock prompt, which only someone at a
// display can answer.
std::chrono::milliseconds callTimeout()
{
    const bool display = environmentSet("DISPLAY") || environmentSet("WAYLAND_DISPLAY");
    return display ? SecretServiceStore::PromptTimeout : SecretServiceStore::DefaultTimeout;
}

// Each thread waits its own way: the window's keeps painting, the package
// worker's tells the window that it waits.
thread_local SecretServiceStore::Waiter threadWaiter;

SecretServiceStore::Waiter waiterForThisThread()
{
    return threadWaiter;
}

// The secret is kept as 64 hexadecimal digits, a text any keyring front end
// can show and copy.
std::string toHex(const WrappingKey& key)
{
    return PxaUtils::Ossl::toHex(key.data(), key.size());
}

bool fromHex(const char* text, size_t length, WrappingKey& key)
{
    if (!text || length != key.size() * 2)
        return false;
    for (size_t i = 0; i < key.size(); ++i) {
        const int high = PxaUtils::Ossl::hexDigit(static_cast<unsigned char>(text[2 * i]));
        const int low = PxaUtils::Ossl::hexDigit(static_cast<unsigned char>(text[2 * i + 1]));
        if (high < 0 || low < 0)
            return false;
        key[i] = static_cast<uint8_t>(high << 4 | low);
    }
    return true;
}

// One call to the keyring. It lives until both the worker (its callbacks)
// and the caller are done with it, since a caller may give up first.
struct Request {
    enum class Kind { Store, Lookup, Remove };
    Kind kind;
    std::string keyFileName;
    WrappingKey secret {};
    // False for a call that must not show the keyring's unlock prompt.
    bool mayPrompt = true;
    Result result = Result::Unavailable;
    GCancellable* cancellable = g_cancellable_new();
    GSource* timer = nullptr;
    std::promise<void> done;

    Request(Kind k, std::string name)
        : kind(k)
        , keyFileName(std::move(name))
    {
    }
    ~Request()
    {
        OPENSSL_cleanse(secret.data(), secret.size());
        g_object_unref(cancellable);
    }
    Request(const Request&) = delete;
    Request& operator=(const Request&) = delete;
};

using RequestPtr = std::shared_ptr<Request>;

// Ends a request: stops its timer and wakes the caller.
void finish(Request& request, Result result)
{
    if (request.timer) {
        g_source_destroy(request.timer);
        g_source_unref(request.timer);
        request.timer = nullptr;
    }
    request.result = result;
    request.done.set_value();
}

RequestPtr* holdFor(const RequestPtr& request)
{
    return new RequestPtr(request);
}

// Takes back the reference handed to a libsecret callback.
RequestPtr release(gpointer data)
{
    auto* held = static_cast<RequestPtr*>(data);
    RequestPtr request = std::move(*held);
    delete held;
    return request;
}

Result resultOf(GError* error)
{
    if (!error)
        return Result::Ok;
    g_error_free(error);
    return Result::Unavailable;
}

void storeDone(GObject*, GAsyncResult* asyncResult, gpointer data)
{
    RequestPtr request = release(data);
    GError* error = nullptr;
    secret_service_store_finish(nullptr, asyncResult, &error);
    finish(*request, resultOf(error));
}

void removeDone(GObject*, GAsyncResult* asyncResult, gpointer data)
{
    RequestPtr request = release(data);
    GError* error = nullptr;
    const gboolean removed = secret_service_clear_finish(nullptr, asyncResult, &error);
    if (error)
        finish(*request, resultOf(error));
    else
        finish(*request, removed ? Result::Ok : Result::NotFound);
}

// A found item that is still locked (the unlock was refused or could not be
// asked) is an unavailable keyring, not a missing secret.
void lookupDone(GObject*, GAsyncResult* asyncResult, gpointer data)
{
    RequestPtr request = release(data);
    GError* error = nullptr;
    GList* items = secret_service_search_finish(nullptr, asyncResult, &error);
    if (error) {
        finish(*request, resultOf(error));
        return;
    }
    Result result = Result::NotFound;
    for (GList* entry = items; entry; entry = entry->next) {
        auto* item = static_cast<SecretItem*>(entry->data);
        if (secret_item_get_locked(item)) {
            result = Result::Unavailable;
            continue;
        }
        SecretValue* value = secret_item_get_secret(item);
        if (!value)
            continue;
        gsize length = 0;
        const gchar* bytes = secret_value_get(value, &length);
        if (fromHex(bytes, length, request->secret))
            result = Result::Ok;
        secret_value_unref(value);
        if (result == Result::Ok)
            break;
    }
    g_list_free_full(items, g_object_unref);
    finish(*request, result);
}

gboolean cancelOnTimeout(gpointer data)
{
    g_cancellable_cancel(static_cast<Request*>(data)->cancellable);
    return G_SOURCE_REMOVE;
}

} // namespace

// A thread that runs its own GLib main context, on which every keyring call
// starts and completes, so the caller's thread (the window's included) never
// runs a GLib loop and is never held longer than the timeout.
struct SecretServiceStore::Worker {
    GMainContext* context = g_main_context_new();
    GMainLoop* loop = g_main_loop_new(context, FALSE);
    std::thread thread;

    Worker()
        : thread([this] {
            g_main_context_push_thread_default(context);
            g_main_loop_run(loop);
            g_main_context_pop_thread_default(context);
        })
    {
    }
    ~Worker()
    {
        g_main_context_invoke(
            context,
            [](gpointer data) -> gboolean {
                g_main_loop_quit(static_cast<GMainLoop*>(data));
                return G_SOURCE_REMOVE;
            },
            loop);
        thread.join();
        g_main_loop_unref(loop);
        g_main_context_unref(context);
    }
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    struct Start {
        RequestPtr request;
        unsigned timeoutMs;
        GMainContext* context;
    };

    static gboolean start(gpointer data)
    {
        auto* start = static_cast<Start*>(data);
        Request& request = *start->request;
        request.timer = g_timeout_source_new(start->timeoutMs);
        g_source_set_callback(request.timer, cancelOnTimeout, &request, nullptr);
        g_source_attach(request.timer, start->context);

        GHashTable* attributes = attributesFor(request.keyFileName);
        switch (request.kind) {
        case Request::Kind::Store: {
            std::string text = toHex(request.secret);
            SecretValue* value = secret_value_new(text.data(), static_cast<gssize>(text.size()), "text/plain");
            OPENSSL_cleanse(text.data(), text.size());
            const std::string label = std::string(ApplicationName) + " key " + request.keyFileName;
            secret_service_store(nullptr, &wrappingSchema(), attributes, SECRET_COLLECTION_DEFAULT, label.c_str(),
                value, request.cancellable, storeDone, holdFor(start->request));
            secret_value_unref(value);
            break;
        }
        case Request::Kind::Lookup: {
            // Without the unlock flag a locked item is found locked, which
            // lookupDone tells as an unavailable keyring.
            const int flags = SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS | (request.mayPrompt ? SECRET_SEARCH_UNLOCK : 0);
            secret_service_search(nullptr, &wrappingSchema(), attributes, static_cast<SecretSearchFlags>(flags),
                request.cancellable, lookupDone, holdFor(start->request));
            break;
        }
        case Request::Kind::Remove:
            secret_service_clear(
                nullptr, &wrappingSchema(), attributes, request.cancellable, removeDone, holdFor(start->request));
            break;
        }
        g_hash_table_unref(attributes);
        delete start;
        return G_SOURCE_REMOVE;
    }

    // Runs `request` on the worker and waits for it (through this thread's
    // waiter where one is installed); a little longer than the timer, so a
    // call that ignores its cancellation cannot hold us. A call given up
    // here is cancelled.
    Result run(const RequestPtr& request)
    {
        // Nobody types a password for a call that shows no prompt.
        const std::chrono::milliseconds timeout = request->mayPrompt ? callTimeout() : DefaultTimeout;
        std::future<void> done = request->done.get_future();
        g_main_context_invoke(context, start, new Start {request, static_cast<unsigned>(timeout.count()), context});
        const std::chrono::milliseconds limit = timeout + std::chrono::seconds(1);
        const auto finished = [&done] { return done.wait_for(std::chrono::seconds(0)) == std::future_status::ready; };
        const Waiter waiter = waiterForThisThread();
        const bool ready = waiter ? waiter(finished, limit) && finished()
                                  : done.wait_for(limit) == std::future_status::ready;
        if (!ready) {
            g_cancellable_cancel(request->cancellable);
            return Result::Unavailable;
        }
        return request->result;
    }
};

SecretServiceStore::SecretServiceStore() = default;

void SecretServiceStore::setWaiterForThisThread(Waiter waiter)
{
    threadWaiter = std::move(waiter);
}

SecretServiceStore::~SecretServiceStore() = default;

// The worker starts with the first call, so a process that never asks the
// keyring has no extra thread.
SecretServiceStore::Worker& SecretServiceStore::worker()
{
    std::call_once(m_workerStarted, [this] { m_worker = std::make_unique<Worker>(); });
    return *m_worker;
}

Result SecretServiceStore::store(const std::string& keyFileName, const WrappingKey& secret)
{
    if (!sessionBusNamed())
        return Result::Unavailable;
    auto request = std::make_shared<Request>(Request::Kind::Store, keyFileName);
    request->secret = secret;
    return worker().run(request);
}

Result SecretServiceStore::lookup(const std::string& keyFileName, WrappingKey& secret)
{
    if (!sessionBusNamed())
        return Result::Unavailable;
    auto request = std::make_shared<Request>(Request::Kind::Lookup, keyFileName);
    request->mayPrompt = promptsAllowed();
    const Result result = worker().run(request);
    if (result == Result::Ok)
        secret = request->secret;
    return result;
}

Result SecretServiceStore::remove(const std::string& keyFileName)
{
    if (!sessionBusNamed())
        return Result::Unavailable;
    auto request = std::make_shared<Request>(Request::Kind::Remove, keyFileName);
    return worker().run(request);
}

void installSecretServiceStore()
{
    KeyWrappingStore::install(std::make_shared<SecretServiceStore>());
}

} // namespace PxaSecretService
