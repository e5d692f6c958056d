#!/usr/bin/env bash
# What another user or a peer chose (a record's picture, a message's link
# or clip, a camera configuration's preview, the picture in a call offer)
# is fetched only through PeerFetch, or through what is built on it
# (NetworkImage, PicturesService::download, the attachment downloads, the
# link previews): the name looked up once, the connection made to what the
# check let through, every redirect judged the same way. Players are handed
# files, never addresses.
#
# So every file under app/ that opens a connection of its own (Qt's network
# manager, the pinned client, a socket, a websocket) or gives a player or a
# pipeline an address is one of the doors below, each with where it leads;
# a new one fails here until it is shown to lead only there. A player given
# an address parsed from text fails anywhere. This fails with each line
# that does either.
#   peer_fetches.sh SOURCE_DIR
set -euo pipefail
src=${1:?usage: peer_fetches.sh SOURCE_DIR}
cd "$src"

# A file under app/, without its extension, and where what it opens leads.
doors='
core/shared/services/peer_fetch                          the peer path itself: judged addresses only
core/shared/services/network_image                       the backend origin; anything else through PeerFetch
core/shared/services/api/api_client                      the backend
core/shared/services/api/api_client_state                the backend
core/shared/services/api/cert_pinning                    the pinned client itself
core/shared/services/api/pinned_http_client              the pinned client itself
core/shared/services/api/plain_http                      the backend
core/shared/services/api/shared_network                  the network manager itself
core/shared/services/signalr/hub_connection              the backend hubs
core/i18n/language_pack_service                          the language-pack endpoint of the build settings
core/observability/crash_transport_http                  the crash-report endpoint of the build settings
core/services/ai_platform/ai_chat_stream                 the AI platform endpoint of the build settings
core/services/diagnostics/diagnostic_log_service         the backend
core/services/vision/pictures_service                    the backend; pictures through PeerFetch
core/services/cameras/local_ai_model_runner              the model and runner files the backend names; pictures through PeerFetch
core/local_ai/verified_download                          model files of the catalogue and the hub, checked by digest
core/local_ai/local_mcp_service                          the tool servers the user set up
core/local_ai/mcp/on_device_mcp_client                   the tool servers the user set up
core/local_ai/use_cases/agent_skills/web_tools           the fixed lookup services of the build settings
core/widgets/map/map_tile_loader                         the tile server of the build settings
core/services/lan/connectivity_controller                the backend, to tell whether it answers
core/services/lan/lan_call_discovery                     the local network, by design
core/services/lan/lan_camera_resolver                    the local network, by design
core/services/lan/lan_credentials                        the backend
core/services/lan/lan_device_client                      the local network, by design
core/services/lan/lan_http                               the local network, by design
core/services/lan/lan_http_server                        the local network, by design
features/ai_host/services/ai_host_webrtc_client          the backend
features/ai_host/services/ai_host_webrtc_host            the backend
features/ai_host/services/engine_http                    the engines on this computer
features/ai_host/services/local_tool_loop                the engines on this computer
features/auth/data/social_logo_store                     the logos of the sign-in providers
features/cameras/data/camera_stream_trust                cameras on the local network, by design
features/cameras/presentation/screens/camera_viewer_state cameras on the local network, by design
features/devices/services/firmware_download              the backend and where it sends the firmware
features/local_ai/data/hf_hub                            the model hub of the build settings
features/local_ai/data/model_catalog_repo                the model catalogue of the build settings
features/messages/data/attachment_upload_service         the backend
features/settings/data/profile_picture_client            the backend
features/support/data/support_ai_service                 the support endpoint of the build settings
features/support/data/support_voice_service              the support endpoint of the build settings
features/voice_ai/realtime/realtime_session              the realtime provider the backend names
features/voice_ai/speech/backend_cloud_stt_engine        the backend
features/voice_ai/voice_conversation_controller          the backend
modules/camera_media/network_stream                      camera streams on the local network, by design
modules/qt_multimedia/qt_media_player                    files only (platform/media_player refuses any address)
platform/qt_multimedia_module                            files only (platform/media_player refuses any address)
'

found=$(find app -type f \( -name '*.cpp' -o -name '*.h' \) -print0 | sort -z | xargs -0 awk -v doors="$doors" '
BEGIN {
  n = split(doors, rows, "\n")
  for (i = 1; i <= n; i++) if (split(rows[i], f, " ") > 0) known[f[1]] = 1
  door = "QNetworkAccessManager|QNetworkRequest|PinnedHttpClient|createPinnedClient|HttpStreamExchange|" \
         "QSslSocket|QTcpSocket|QUdpSocket|QWebSocket([^A-Za-z_]|$)|QMediaPlayer|playbin|uridecodebin|" \
         "urisourcebin|souphttpsrc|rtspsrc|curl_easy"
}
FNR == 1 {
  key = FILENAME
  sub(/^app\//, "", key)
  sub(/\.(cpp|h)$/, "", key)
  listed = (key in known)
  block = 0
}
{
  line = $0
  # Comments say what a door is; only code opens one.
  if (block) {
    if (index(line, "*/") == 0) next
    line = substr(line, index(line, "*/") + 2)
    block = 0
  }
  while ((s = index(line, "/*")) > 0) {
    e = index(substr(line, s + 2), "*/")
    if (e == 0) { line = substr(line, 1, s - 1); block = 1; break }
    line = substr(line, 1, s - 1) substr(line, s + e + 3)
  }
  sub(/\/\/.*/, "", line)
  if (!listed && line ~ door) print FILENAME ":" FNR ": " $0
  else if (line ~ /(->|\.)(play|load|setSource)\((QUrl\(|QUrl::fromUserInput|QUrl::fromEncoded)/) \
    print FILENAME ":" FNR ": " $0
}')

if [ -n "$found" ]; then
  echo "A connection or a player outside the known doors (an address someone else chose goes through PeerFetch):"
  echo "$found"
  exit 1
fi
