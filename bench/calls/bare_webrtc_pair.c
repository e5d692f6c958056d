/* The anchor for the call engine's cost: the same media between two
 * webrtcbins with GStreamer alone and nothing of the app. Each side sends a
 * tone through Opus and 640x480 at 30 fps through VP8 with the engine's
 * encoder settings, and receives through decodebin into appsink; signals pass
 * straight across inside the one process; ICE gathers host candidates on
 * 127.0.0.1 only.
 *
 *   bare_webrtc_pair SECONDS
 *   bare_webrtc_pair --calls N SECONDS
 *
 * Prints "connected" once both sides decode far audio, then runs SECONDS.
 * On SIGUSR1 it prints "frames ENCODED-A ENCODED-B DECODED-A DECODED-B": the
 * video frames each side has encoded and decoded so far, so a reader can
 * tell that both sides carried every frame over the seconds it measured.
 * With --calls, makes one call to warm up and then N calls one after the
 * other, each SECONDS long once connected and torn down to nothing; it
 * prints "rss-begin KIB" after the warm-up and "rss-end KIB" after the last,
 * both after giving freed memory back to the system.
 *
 * The encoders run on one thread each, as the engine's do;
 * BARE_VP8_THREADS=N in the environment gives them N. */

#define GST_USE_UNSTABLE_API
#include <gst/gst.h>
#include <gst/webrtc/webrtc.h>
#include <glib-unix.h>

#include <malloc.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#define SIDE(name, hz, argb)                                                                              \
  "webrtcbin name=" name " bundle-policy=max-bundle latency=200 "                                         \
  "audiotestsrc is-live=true wave=sine volume=0.5 freq=" hz " ! audioconvert ! audioresample ! "          \
  "opusenc bitrate=32000 frame-size=20 ! rtpopuspay pt=111 ! "                                            \
  "application/x-rtp,media=audio,encoding-name=OPUS,payload=111,clock-rate=48000 ! " name ". "            \
  "videotestsrc is-live=true pattern=solid-color foreground-color=" argb " ! "                            \
  "video/x-raw,width=640,height=480,framerate=30/1 ! queue max-size-buffers=2 leaky=downstream ! "       \
  "videoconvert ! vp8enc name=" name "enc deadline=1 cpu-used=8 threads=%d target-bitrate=800000 keyframe-max-dist=60 "     \
  "error-resilient=partitions ! rtpvp8pay pt=96 picture-id-mode=15-bit ! "                                \
  "application/x-rtp,media=video,encoding-name=VP8,payload=96,clock-rate=90000 ! " name ". "

static GstElement* pipeline;
static GstElement* sides[2];
static gint decodedAudio;
static gint encodedFrames[2];
static gint decodedFrames[2];

static GstElement* other(GstElement* webrtc) { return webrtc == sides[0] ? sides[1] : sides[0]; }

static void onCandidate(GstElement* webrtc, guint mline, gchar* candidate, gpointer data) {
  (void)data;
  g_signal_emit_by_name(other(webrtc), "add-ice-candidate", mline, candidate);
}

static void onAnswer(GstPromise* promise, gpointer data) {
  GstElement* answerer = data;
  GstWebRTCSessionDescription* answer = NULL;
  gst_structure_get(gst_promise_get_reply(promise), "answer", GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &answer, NULL);
  gst_promise_unref(promise);
  g_signal_emit_by_name(answerer, "set-local-description", answer, NULL);
  g_signal_emit_by_name(other(answerer), "set-remote-description", answer, NULL);
  gst_webrtc_session_description_free(answer);
}

static void onOffer(GstPromise* promise, gpointer data) {
  GstElement* offerer = data;
  GstWebRTCSessionDescription* offer = NULL;
  gst_structure_get(gst_promise_get_reply(promise), "offer", GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &offer, NULL);
  gst_promise_unref(promise);
  GstElement* answerer = other(offerer);
  g_signal_emit_by_name(offerer, "set-local-description", offer, NULL);
  g_signal_emit_by_name(answerer, "set-remote-description", offer, NULL);
  gst_webrtc_session_description_free(offer);
  g_signal_emit_by_name(answerer, "create-answer", NULL, gst_promise_new_with_change_func(onAnswer, answerer, NULL));
}

static void onNegotiationNeeded(GstElement* webrtc, gpointer data) {
  (void)data;
  if (webrtc != sides[0]) return;
  g_signal_emit_by_name(webrtc, "create-offer", NULL, gst_promise_new_with_change_func(onOffer, webrtc, NULL));
}

static gboolean announceConnected = TRUE;
static GstPadProbeReturn firstAudioThenTimer(GstPad* pad, GstPadProbeInfo* info, gpointer data);

static GstPadProbeReturn firstAudio(GstPad* pad, GstPadProbeInfo* info, gpointer data) {
  if (!announceConnected) return firstAudioThenTimer(pad, info, data);
  if (g_atomic_int_add(&decodedAudio, 1) == 1) {
    printf("connected\n");
    fflush(stdout);
  }
  return GST_PAD_PROBE_REMOVE;
}

static GstPadProbeReturn countFrame(GstPad* pad, GstPadProbeInfo* info, gpointer data) {
  (void)pad;
  (void)info;
  g_atomic_int_inc((gint*)data);
  return GST_PAD_PROBE_OK;
}

static gboolean printFrames(gpointer data) {
  (void)data;
  printf("frames %d %d %d %d\n", g_atomic_int_get(&encodedFrames[0]), g_atomic_int_get(&encodedFrames[1]),
         g_atomic_int_get(&decodedFrames[0]), g_atomic_int_get(&decodedFrames[1]));
  fflush(stdout);
  return G_SOURCE_CONTINUE;
}

/* `data` is the side's decoded-frame counter. */
static void onDecodedPad(GstElement* decodebin, GstPad* pad, gpointer data) {
  GstCaps* caps = gst_pad_get_current_caps(pad);
  const gboolean audio = g_str_has_prefix(gst_structure_get_name(gst_caps_get_structure(caps, 0)), "audio");
  gst_caps_unref(caps);
  GstElement* sink = gst_element_factory_make("appsink", NULL);
  g_object_set(sink, "max-buffers", 1, "drop", TRUE, "sync", audio, NULL);
  gst_bin_add(GST_BIN(pipeline), sink);
  gst_element_sync_state_with_parent(sink);
  GstPad* sinkPad = gst_element_get_static_pad(sink, "sink");
  gst_pad_link(pad, sinkPad);
  gst_object_unref(sinkPad);
  if (audio) gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, firstAudio, NULL, NULL);
  else gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, countFrame, data, NULL);
  (void)decodebin;
}

static void onIncoming(GstElement* webrtc, GstPad* pad, gpointer data) {
  (void)data;
  if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC) return;
  GstElement* decodebin = gst_element_factory_make("decodebin", NULL);
  g_signal_connect(decodebin, "pad-added", G_CALLBACK(onDecodedPad), &decodedFrames[webrtc == sides[0] ? 0 : 1]);
  gst_bin_add(GST_BIN(pipeline), decodebin);
  gst_element_sync_state_with_parent(decodebin);
  GstPad* sinkPad = gst_element_get_static_pad(decodebin, "sink");
  gst_pad_link(pad, sinkPad);
  gst_object_unref(sinkPad);
}

static gboolean quit(gpointer loop) {
  g_main_loop_quit(loop);
  return G_SOURCE_REMOVE;
}

static GMainLoop* loop;
static int callSeconds;

static GstPadProbeReturn firstAudioThenTimer(GstPad* pad, GstPadProbeInfo* info, gpointer data) {
  (void)pad;
  (void)info;
  (void)data;
  if (g_atomic_int_add(&decodedAudio, 1) == 1) g_timeout_add_seconds((guint)callSeconds, quit, loop);
  return GST_PAD_PROBE_REMOVE;
}

/* One call: built, connected, held for SECONDS, torn down. */
static int runCall(int seconds, gboolean announce) {
  GError* error = NULL;
  decodedAudio = 0;
  const char* threadsSetting = getenv("BARE_VP8_THREADS");
  const int threads = threadsSetting && atoi(threadsSetting) > 0 ? atoi(threadsSetting) : 1;
  gchar* description = g_strdup_printf(SIDE("a", "440", "0xffff0000") SIDE("b", "880", "0xff0000ff"), threads, threads);
  pipeline = gst_parse_launch(description, &error);
  g_free(description);
  if (!pipeline) {
    fprintf(stderr, "%s\n", error ? error->message : "cannot build the pipeline");
    return 1;
  }
  for (int i = 0; i < 2; ++i) {
    sides[i] = gst_bin_get_by_name(GST_BIN(pipeline), i == 0 ? "a" : "b");
    GObject* agent = NULL;
    g_object_get(sides[i], "ice-agent", &agent, NULL);
    gboolean added = FALSE;
    g_signal_emit_by_name(agent, "add-local-ip-address", "127.0.0.1", &added);
    g_object_unref(agent);
    g_signal_connect(sides[i], "on-negotiation-needed", G_CALLBACK(onNegotiationNeeded), NULL);
    g_signal_connect(sides[i], "on-ice-candidate", G_CALLBACK(onCandidate), NULL);
    g_signal_connect(sides[i], "pad-added", G_CALLBACK(onIncoming), NULL);
    GstElement* encoder = gst_bin_get_by_name(GST_BIN(pipeline), i == 0 ? "aenc" : "benc");
    GstPad* encoded = gst_element_get_static_pad(encoder, "src");
    gst_pad_add_probe(encoded, GST_PAD_PROBE_TYPE_BUFFER, countFrame, &encodedFrames[i], NULL);
    gst_object_unref(encoded);
    gst_object_unref(encoder);
  }
  encodedFrames[0] = encodedFrames[1] = decodedFrames[0] = decodedFrames[1] = 0;
  loop = g_main_loop_new(NULL, FALSE);
  const guint frameReport = g_unix_signal_add(SIGUSR1, printFrames, NULL);
  gst_element_set_state(pipeline, GST_STATE_PLAYING);
  if (announce) g_timeout_add_seconds((guint)seconds, quit, loop);
  g_main_loop_run(loop);
  g_source_remove(frameReport);
  gst_element_set_state(pipeline, GST_STATE_NULL);
  for (int i = 0; i < 2; ++i) gst_object_unref(sides[i]);
  gst_object_unref(pipeline);
  g_main_loop_unref(loop);
  return 0;
}

static long residentKiB(void) {
  long pages = 0, resident = 0;
  FILE* statm = fopen("/proc/self/statm", "r");
  if (!statm) return 0;
  if (fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
  fclose(statm);
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

int main(int argc, char** argv) {
  gst_init(&argc, &argv);
  if (argc > 3 && strcmp(argv[1], "--calls") == 0) {
    const int calls = atoi(argv[2]);
    callSeconds = atoi(argv[3]);
    announceConnected = FALSE;
    for (int n = 0; n <= calls; ++n) {
      if (runCall(callSeconds, FALSE) != 0) return 1;
      if (n == 0 || n == calls) {
        malloc_trim(0);
        printf("%s %ld\n", n == 0 ? "rss-begin" : "rss-end", residentKiB());
        fflush(stdout);
      }
    }
    return 0;
  }
  return runCall(argc > 1 ? atoi(argv[1]) : 10, TRUE);
}
