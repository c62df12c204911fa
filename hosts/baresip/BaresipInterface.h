// The part of baresip 1.0.0's module interface (and of the libre 1.1.0 / librem 0.6.0 it runs
// on) that the transcribe module uses, declared here because Debian ships no baresip.h. Every
// layout, signature and enum value below is that of baresip 1.0.0; BaresipVersion.h makes the
// module refuse to load into any other version. All functions are called on baresip's main
// thread unless a comment says otherwise.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

// libre: intrusive lists, reference-counted memory, printing, configuration.
struct list;
struct le {
    struct le* prev;
    struct le* next;
    struct list* list;
    void* data;
};
struct list {
    struct le* head;
    struct le* tail;
};
typedef void(mem_destroy_h)(void* data);
void* mem_zalloc(size_t size, mem_destroy_h* dh);
void* mem_deref(void* data);

struct re_printf;
typedef int(re_printf_h)(struct re_printf* pf, void* arg);
int re_hprintf(struct re_printf* pf, const char* fmt, ...);

struct conf;
int conf_get_str(const struct conf* conf, const char* name, char* str, size_t size);
int conf_get_u32(const struct conf* conf, const char* name, uint32_t* num);

// librem: sample formats.
enum aufmt { AUFMT_S16LE = 0 };

// baresip: audio frames and audio filters. The encode handler runs on the audio source's
// thread, the decode handler on the thread that receives RTP; the update handlers on the main
// thread when a call's audio (re)starts.
struct auframe {
    int fmt;
    void* sampv;
    size_t sampc;
    uint64_t timestamp;
};

struct aufilt;
struct audio;
struct aufilt_enc_st {
    const struct aufilt* af;
    struct le le;
};
struct aufilt_dec_st {
    const struct aufilt* af;
    struct le le;
};
struct aufilt_prm {
    uint32_t srate;
    uint8_t ch;
    int fmt;
};
typedef int(aufilt_encupd_h)(struct aufilt_enc_st** stp, void** ctx, const struct aufilt* af,
                             struct aufilt_prm* prm, const struct audio* au);
typedef int(aufilt_encode_h)(struct aufilt_enc_st* st, struct auframe* af);
typedef int(aufilt_decupd_h)(struct aufilt_dec_st** stp, void** ctx, const struct aufilt* af,
                             struct aufilt_prm* prm, const struct audio* au);
typedef int(aufilt_decode_h)(struct aufilt_dec_st* st, struct auframe* af);
struct aufilt {
    struct le le;
    const char* name;
    aufilt_encupd_h* encupdh;
    aufilt_encode_h* ench;
    aufilt_decupd_h* decupdh;
    aufilt_decode_h* dech;
};
void aufilt_register(struct list* aufiltl, struct aufilt* af);
void aufilt_unregister(struct aufilt* af);
struct list* baresip_aufiltl(void);

// baresip: user agents, calls and their events.
struct ua;
struct call;
enum ua_event {
    UA_EVENT_CALL_ESTABLISHED = 10,
    UA_EVENT_CALL_CLOSED = 11,
};
typedef void(ua_event_h)(struct ua* ua, enum ua_event ev, struct call* call, const char* prm,
                         void* arg);
int uag_event_register(ua_event_h* eh, void* arg);
void uag_event_unregister(ua_event_h* eh);
struct list* uag_list(void);
struct list* ua_calls(const struct ua* ua);
const char* call_id(const struct call* call);
const char* call_peeruri(const struct call* call);
struct audio* call_audio(const struct call* call);
struct conf* conf_cur(void);
int conf_path_get(char* path, size_t sz);

// baresip: log (callable from any thread: it formats into a local buffer) and commands.
void info(const char* fmt, ...);
void warning(const char* fmt, ...);

struct cmd_arg {
    char key;
    char* prm;
    void* data;
};
struct cmd {
    const char* name;
    char key;
    int flags;
    const char* desc;
    re_printf_h* h;
};
struct commands;
int cmd_register(struct commands* commands, const struct cmd* cmdv, size_t cmdc);
void cmd_unregister(struct commands* commands, const struct cmd* cmdv);
struct commands* baresip_commands(void);

// libre: the module export every baresip module defines.
typedef int(mod_init_h)(void);
typedef int(mod_close_h)(void);
struct mod_export {
    const char* name;
    const char* type;
    mod_init_h* init;
    mod_close_h* close;
};
}
