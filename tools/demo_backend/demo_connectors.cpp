/*
 * Serves the connectors page from a small state in memory: linked connectors, apps with access and
 * MCP servers. The catalogue and the device shares are fixed replies, while the other routes read
 * and change one DemoConnectorState that the handlers share. Routes ending in "*" get the id from
 * the request path through connectorsDemoLastSegment. QJsonArray hands out its entries as copies,
 * so a change builds a new array and puts it in place of the old one.
 */
#include "demo_connectors.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>

#include <memory>

namespace {

// Without an argument "data" is an empty object, not null.
FakeReply connectorsDemoOk(const QJsonValue& data = QJsonObject()) {
  return FakeReply::json(QJsonObject{{"success", true}, {"data", data}});
}

// Times are relative to the moment the state is created, so the samples look recent whenever the
// demo runs: 3 hours means 10800 seconds back from now.
QString connectorsDemoHoursAgo(int hours) {
  return QDateTime::currentDateTimeUtc().addSecs(-hours * 3600).toString(Qt::ISODateWithMs);
}

struct DemoConnectorState {
  // Link ids are "link-" plus the connector's id. The link route builds them the same way, which
  // is how it finds the link it replaces. One sample is switched on and one off.
  QJsonArray links{
      QJsonObject{{"id", "link-gmail"}, {"connectorId", "gmail"}, {"name", "Gmail"}, {"status", "active"},
                  {"surfaces", QJsonArray{"cloud"}}, {"enabled", true}, {"linkedAt", connectorsDemoHoursAgo(72)}},
      QJsonObject{{"id", "link-github"}, {"connectorId", "github"}, {"name", "GitHub"}, {"status", "active"},
                  {"surfaces", QJsonArray{"cloud", "local"}}, {"enabled", false}}};
  // The two grants differ on purpose in their fields: one has a last use and no device list, the
  // other is limited to two devices and has no last use.
  QJsonArray grants{
      QJsonObject{{"id", "grant-desk"}, {"clientName", "Desk assistant"}, {"scopes", QJsonArray{"devices:read", "devices:write"}},
                  {"lastUsedDate", connectorsDemoHoursAgo(3)}},
      QJsonObject{{"id", "grant-notes"}, {"clientName", "Notes helper"}, {"scopes", QJsonArray{"notes:read"}},
                  {"deviceIds", QJsonArray{"demo-lamp", "demo-desk"}}}};
  // One server passed its last check and lists its tools, the other failed and has an error text.
  // A secret appears only as the "hasSecret" flag.
  QJsonArray servers{
      QJsonObject{{"id", "demo-mcp-1"}, {"name", "Family calendar"}, {"url", "https://mcp.calendar.halvix.test/mcp"},
                  {"toolPrefix", "cal"}, {"authKind", "bearer"}, {"hasSecret", true}, {"approvalPolicy", "writes"},
                  {"enabled", true}, {"lastCheckedUtc", connectorsDemoHoursAgo(1)}, {"lastCheckOk", true},
                  {"discoveredTools", QJsonArray{"list_events", "add_event", "find_free_time"}}},
      QJsonObject{{"id", "demo-mcp-2"}, {"name", "Home lab"}, {"url", "https://lab.halvix.test/mcp"}, {"toolPrefix", "lab"},
                  {"authKind", "header"}, {"authHeaderName", "X-API-Key"}, {"hasSecret", true},
                  {"approvalPolicy", "always"}, {"enabled", true}, {"lastCheckOk", false},
                  {"lastCheckError", "Connection refused"}}};
};

// Returns a copy without the entries that have this id. An unknown id gives back an equal list, so
// deleting twice does no harm and both requests answer success.
QJsonArray connectorsDemoWithout(const QJsonArray& list, const QString& id) {
  QJsonArray kept;
  for (const QJsonValue& v : list)
    if (v.toObject().value("id").toString() != id) kept.append(v);
  return kept;
}

// Counts path parts from the end: for "/Connectors/link-github/enabled", 0 gives "enabled" and 1
// gives "link-github". The path is split before it is decoded, so an encoded slash inside an id
// does not cut it in two. A path with too few parts gives an empty string.
QString connectorsDemoLastSegment(const QString& path, int fromEnd = 0) {
  const QStringList parts = path.split(u'/', Qt::SkipEmptyParts);
  return parts.size() > fromEnd ? QUrl::fromPercentEncoding(parts.at(parts.size() - 1 - fromEnd).toUtf8()) : QString();
}

}  // namespace

void addDemoConnectors(FakeBackend& backend) {
  auto state = std::make_shared<DemoConnectorState>();
  // Built once at registration, so linking a connector does not change the catalogue; what is
  // linked is told by "/Connectors/mine".
  backend.on("GET", "/Connectors/available",
             connectorsDemoOk(QJsonArray{
                 QJsonObject{{"id", "halvix"}, {"name", "Halvix home"}, {"description", "Your devices, rooms and routines"},
                             {"authKind", "none"}, {"alwaysAvailable", true},
                             {"tools", QJsonArray{"list_devices", "switch_device", "read_sensor", "run_scene", "set_timer",
                                                  "list_rooms", "arm_alarm", "read_energy", "schedule", "notify",
                                                  "find_device", "describe_home"}}},
                 QJsonObject{{"id", "gmail"}, {"name", "Gmail"}, {"authKind", "oauth2"},
                             {"tools", QJsonArray{"search_mail", "read_mail", "draft_reply"}}},
                 QJsonObject{{"id", "google-calendar"}, {"name", "Google Calendar"},
                             {"description", "Read and add events"},
                             {"tools", QJsonArray{"list_events", "add_event"}}},
                 QJsonObject{{"id", "github"}, {"name", "GitHub"}, {"authKind", "apikey"},
                             {"tools", QJsonArray{"list_issues", "open_issue", "search_code", "read_file", "list_prs",
                                                  "comment", "review", "merge", "label", "close_issue", "assign"}}},
                 QJsonObject{{"id", "weather"}, {"name", "Weather"}, {"authKind", "apikey"},
                             {"description", "Forecasts for your home's location"},
                             {"tools", QJsonArray{"forecast"}}}}));
  backend.on("GET", "/Connectors/mine", [state](const RecordedRequest&) { return connectorsDemoOk(state->links); });
  // One route for the link and for a link's switch ("/Connectors/<id>/enabled").
  backend.on("POST", "/Connectors/*", [state](const RecordedRequest& r) {
    // Any path other than the link request is taken as a link's switch, with the id one part
    // before the end.
    if (r.path != u"/Connectors/link") {
      const QString id = connectorsDemoLastSegment(r.path, 1);
      QJsonArray links;
      for (const QJsonValue& v : state->links) {
        QJsonObject link = v.toObject();
        // A body without a boolean "enabled" switches the link off, because toBool gives false. An
        // unknown id changes nothing and still gets a success reply.
        if (link.value("id").toString() == id) link.insert("enabled", r.json().value("enabled").toBool());
        links.append(link);
      }
      state->links = links;
      return connectorsDemoOk();
    }
    const QJsonObject body = r.json();
    const QString id = body.value("connectorId").toString();
    // These two stand for connectors that need a sign-in in the browser: the reply only names the
    // page to open, and no link is added.
    if (id == u"gmail" || id == u"google-calendar")
      return connectorsDemoOk(QJsonObject{{"status", "oauth_redirect"},
                                          {"authorizationUrl", "https://accounts.example.com/o/oauth2/auth?client_id=demo"}});
    // The connector's id also serves as the link's name, as the catalogue's names are not looked
    // up here.
    QJsonObject link{{"id", "link-" + id}, {"connectorId", id}, {"name", id}, {"status", "active"},
                     {"surfaces", body.value("surfaces")}, {"enabled", true}, {"linkedAt", connectorsDemoHoursAgo(0)}};
    // Takes out an earlier link to the same connector first, so there is one at most. Linking
    // "github" again replaces the switched-off sample with a link that is on, at the end of the
    // list.
    state->links = connectorsDemoWithout(state->links, "link-" + id);
    state->links.append(link);
    return connectorsDemoOk(link);
  });
  backend.on("DELETE", "/Connectors/*", [state](const RecordedRequest& r) {
    state->links = connectorsDemoWithout(state->links, connectorsDemoLastSegment(r.path));
    return connectorsDemoOk();
  });

  backend.on("GET", "/oauth/grants", [state](const RecordedRequest&) {
    return connectorsDemoOk(QJsonObject{{"grants", state->grants}});
  });
  // The path has one more part after the grant's id, so the id is the second part from the end.
  // That last part is not checked: a matching POST removes the grant.
  backend.on("POST", "/oauth/grants/*", [state](const RecordedRequest& r) {
    state->grants = connectorsDemoWithout(state->grants, connectorsDemoLastSegment(r.path, 1));
    return connectorsDemoOk();
  });

  backend.on("GET", "/mcp-access/servers",
             [state](const RecordedRequest&) { return connectorsDemoOk(QJsonObject{{"servers", state->servers}, {"max", 10}}); });
  backend.on("POST", "/mcp-access/servers", [state](const RecordedRequest& r) {
    const QJsonObject body = r.json();
    // Fields the body leaves out are missing from the new server as well, since an undefined value
    // is not stored in a QJsonObject.
    QJsonObject server{{"id", "demo-mcp-" + QString::number(state->servers.size() + 1)},
                       {"name", body.value("name")},
                       {"url", body.value("url")},
                       {"toolPrefix", body.value("toolPrefix").toString(body.value("name").toString().left(4).toLower())},
                       {"authKind", body.value("authKind")},
                       {"authHeaderName", body.value("authHeaderName")},
                       {"hasSecret", body.contains("secret")},
                       {"approvalPolicy", body.value("approvalPolicy")},
                       {"enabled", true}};
    state->servers.append(server);
    return connectorsDemoOk(server);
  });
  // Changes only the fields that were sent, so a body with just "enabled" leaves the name, address
  // and policy as they were.
  backend.on("PUT", "/mcp-access/servers/*", [state](const RecordedRequest& r) {
    const QString id = connectorsDemoLastSegment(r.path);
    const QJsonObject body = r.json();
    QJsonArray servers;
    QJsonObject changed;
    for (const QJsonValue& v : state->servers) {
      QJsonObject server = v.toObject();
      if (server.value("id").toString() == id) {
        // The secret is skipped here and leaves only its flag, so it does not show up in later
        // lists. A body without one keeps the flag as it was.
        for (auto it = body.begin(); it != body.end(); ++it)
          if (it.key() != u"secret") server.insert(it.key(), it.value());
        if (body.contains("secret")) server.insert("hasSecret", true);
        changed = server;
      }
      servers.append(server);
    }
    state->servers = servers;
    // For an unknown id this is an empty object, and the reply still says success.
    return connectorsDemoOk(changed);
  });
  backend.on("DELETE", "/mcp-access/servers/*", [state](const RecordedRequest& r) {
    state->servers = connectorsDemoWithout(state->servers, connectorsDemoLastSegment(r.path));
    return connectorsDemoOk();
  });
  // One row per person and device, so the same person can appear twice. The rows cover three
  // cases: MCP access without the write flag, no MCP flags at all, and access with writing.
  backend.on("GET", "/mcp-access/my-shares",
             connectorsDemoOk(QJsonObject{{"shares", QJsonArray{QJsonObject{{"sharedUserId", "demo-user-2"},
                                                                            {"sharedEmail", "riley@halvix.test"},
                                                                            {"deviceId", "demo-lamp"},
                                                                            {"mcpEnabled", true}},
                                                                QJsonObject{{"sharedUserId", "demo-friend-2"},
                                                                            {"sharedEmail", "noor@halvix.test"},
                                                                            {"deviceId", "demo-desk"}},
                                                                QJsonObject{{"sharedUserId", "demo-user-2"},
                                                                            {"deviceId", "garage-door"},
                                                                            {"mcpEnabled", true},
                                                                            {"mcpCanWrite", true}}}}}));
}
