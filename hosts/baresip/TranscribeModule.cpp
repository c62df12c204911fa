// The baresip module "transcribe": taps both directions of every call with an audio filter
// (encode = local side, decode = remote side), runs one transcriber-tool per call, and offers
// the /transcribe command. Module load and unload, filter set-up, call events and the command
// all run on baresip's main thread, which alone touches the registry of calls below; the
// filter's encode and decode handlers run on the audio threads and only reach their session.
#include <cerrno>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "hosts/baresip/BaresipInterface.h"
#include "hosts/baresip/BaresipVersion.h"
#include "hosts/baresip/CallSession.h"
#include "hosts/baresip/ModuleConfig.h"

namespace transcribe {
namespace {

struct Registry {
    ModuleConfig config;
    std::map<const struct call*, std::shared_ptr<CallSession>> running;
    std::vector<std::shared_ptr<CallSession>> finishing;  // ended, still waiting for "done"
};
Registry* registry = nullptr;

// What a filter state taps: the call's session, or none when the direction is refused.
struct TapTarget {
    std::shared_ptr<CallSession> session;
    Side side;
    unsigned channels;
};
struct EncodeTap {
    struct aufilt_enc_st base;  // first: baresip sees only this
    TapTarget* target;
};
struct DecodeTap {
    struct aufilt_dec_st base;
    TapTarget* target;
};
static_assert(offsetof(EncodeTap, base) == 0 && offsetof(DecodeTap, base) == 0);

void dropSessionsThatFinished() {
    std::erase_if(registry->finishing, [](const auto& session) { return session->finished(); });
}

const struct call* callOfAudio(const struct audio* audio) {
    for (struct le* agent = uag_list()->head; agent != nullptr; agent = agent->next) {
        struct list* calls = ua_calls(static_cast<const struct ua*>(agent->data));
        for (struct le* call = calls != nullptr ? calls->head : nullptr; call != nullptr;
             call = call->next) {
            const auto* candidate = static_cast<const struct call*>(call->data);
            if (call_audio(candidate) == audio) {
                return candidate;
            }
        }
    }
    return nullptr;
}

// The session of the call that owns `audio`, started with this direction's rate if it is the
// call's first; null (and a log line) when the direction cannot be tapped.
std::shared_ptr<CallSession> sessionFor(const struct audio* audio, const struct aufilt_prm& prm,
                                        const char* direction) {
    const struct call* call = callOfAudio(audio);
    if (call == nullptr) {
        warning("transcribe: %s audio belongs to no call, not transcribed\n", direction);
        return nullptr;
    }
    if (prm.fmt != AUFMT_S16LE || prm.ch == 0 || prm.srate == 0) {
        warning(
            "transcribe: call %s: %s audio is not 16-bit PCM (format %d, %u channels), "
            "not transcribed\n",
            call_id(call), direction, prm.fmt, prm.ch);
        return nullptr;
    }
    auto found = registry->running.find(call);
    if (found != registry->running.end() && found->second->callId() != call_id(call)) {
        // A call that closed without CALL_CLOSED left its entry; this is another call at the
        // same address.
        found->second->end();
        registry->finishing.push_back(found->second);
        registry->running.erase(found);
        found = registry->running.end();
    }
    if (found == registry->running.end()) {
        dropSessionsThatFinished();
        auto session = std::make_shared<CallSession>(registry->config, call_id(call),
                                                     call_peeruri(call), prm.srate);
        found = registry->running.emplace(call, std::move(session)).first;
    }
    if (found->second->rate() != prm.srate) {
        warning(
            "transcribe: call %s: %s audio at %u Hz differs from the call's %u Hz, "
            "not transcribed\n",
            call_id(call), direction, prm.srate, found->second->rate());
        return nullptr;
    }
    return found->second;
}

void destroyEncodeTap(void* data) { delete static_cast<EncodeTap*>(data)->target; }
void destroyDecodeTap(void* data) { delete static_cast<DecodeTap*>(data)->target; }

int setUpEncode(struct aufilt_enc_st** stp, void** /*context*/, const struct aufilt* /*filter*/,
                struct aufilt_prm* prm, const struct audio* audio) {
    auto* tap = static_cast<EncodeTap*>(mem_zalloc(sizeof(EncodeTap), destroyEncodeTap));
    if (tap == nullptr) {
        return ENOMEM;
    }
    try {
        tap->target = new TapTarget{sessionFor(audio, *prm, "local"), Side::local, prm->ch};
    } catch (const std::exception& error) {
        warning("transcribe: local audio not transcribed: %s\n", error.what());
    }
    *stp = &tap->base;
    return 0;
}

int setUpDecode(struct aufilt_dec_st** stp, void** /*context*/, const struct aufilt* /*filter*/,
                struct aufilt_prm* prm, const struct audio* audio) {
    auto* tap = static_cast<DecodeTap*>(mem_zalloc(sizeof(DecodeTap), destroyDecodeTap));
    if (tap == nullptr) {
        return ENOMEM;
    }
    try {
        tap->target = new TapTarget{sessionFor(audio, *prm, "remote"), Side::remote, prm->ch};
    } catch (const std::exception& error) {
        warning("transcribe: remote audio not transcribed: %s\n", error.what());
    }
    *stp = &tap->base;
    return 0;
}

void tapFrame(const TapTarget* target, const struct auframe* frame) {
    if (target != nullptr && target->session && frame->fmt == AUFMT_S16LE) {
        target->session->tap(target->side, static_cast<const int16_t*>(frame->sampv),
                             frame->sampc / target->channels, target->channels);
    }
}

int encode(struct aufilt_enc_st* st, struct auframe* frame) {
    tapFrame(reinterpret_cast<EncodeTap*>(st)->target, frame);
    return 0;
}

int decode(struct aufilt_dec_st* st, struct auframe* frame) {
    tapFrame(reinterpret_cast<DecodeTap*>(st)->target, frame);
    return 0;
}

struct aufilt filter = {{}, "transcribe", setUpEncode, encode, setUpDecode, decode};

void onEvent(struct ua* /*agent*/, enum ua_event event, struct call* call, const char* /*prm*/,
             void* /*arg*/) {
    if (event != UA_EVENT_CALL_CLOSED) {
        return;
    }
    const auto found = registry->running.find(call);
    if (found == registry->running.end()) {
        return;
    }
    found->second->end();
    registry->finishing.push_back(found->second);
    registry->running.erase(found);
    dropSessionsThatFinished();
}

int listCalls(struct re_printf* pf, void* /*arg*/) {
    dropSessionsThatFinished();
    int error = re_hprintf(pf, "transcribe: %zu call(s) in progress, %zu finishing\n",
                           registry->running.size(), registry->finishing.size());
    for (const auto& [call, session] : registry->running) {
        error |= re_hprintf(pf, "  %s\n", session->statusLine().c_str());
    }
    return error;
}

const struct cmd commands[] = {
    {"transcribe", 0, 0, "List the calls being transcribed and their last phrase", listCalls},
};

int moduleInit() {
    const std::string version =
        runningBaresipVersion(reinterpret_cast<const void*>(&uag_event_register));
    if (version != supportedBaresipVersion) {
        warning("transcribe: built for baresip %s, not loaded into baresip %s\n",
                supportedBaresipVersion, version.empty() ? "of unknown version" : version.c_str());
        return ENOTSUP;
    }
    char folder[1024] = "";
    conf_path_get(folder, sizeof(folder));
    try {
        registry = new Registry{ModuleConfig::read(conf_cur(), folder), {}, {}};
    } catch (const std::exception& error) {
        warning("transcribe: cannot start: %s\n", error.what());
        return ENOMEM;
    }
    const int error = cmd_register(baresip_commands(), commands, std::size(commands));
    if (error != 0) {
        delete registry;
        registry = nullptr;
        return error;
    }
    uag_event_register(onEvent, nullptr);
    aufilt_register(baresip_aufiltl(), &filter);
    info("transcribe: tool %s, files in %s\n", registry->config.toolPath.c_str(),
         registry->config.directory.c_str());
    return 0;
}

// baresip quitting with calls still being summarised waits for them, each up to its timeout.
int moduleClose() {
    aufilt_unregister(&filter);
    uag_event_unregister(onEvent);
    cmd_unregister(baresip_commands(), commands);
    if (registry == nullptr) {
        return 0;
    }
    for (auto& [call, session] : registry->running) {
        session->end();
        registry->finishing.push_back(session);
    }
    registry->running.clear();
    dropSessionsThatFinished();
    if (!registry->finishing.empty()) {
        info("transcribe: waiting for %zu call(s) to finish\n", registry->finishing.size());
    }
    delete registry;
    registry = nullptr;
    return 0;
}

}  // namespace
}  // namespace transcribe

extern "C" __attribute__((visibility("default"))) const struct mod_export exports = {
    "transcribe", "filter", transcribe::moduleInit, transcribe::moduleClose};
