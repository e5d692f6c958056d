/*
 * Builds the list of tools offered to the model, pairing each definition (name, description, JSON
 * schema) with the coroutine that answers it. Device routines go through the account's
 * IotCommandService, sums through the expression parser and the system report through
 * RunningSystem; the web routines are only referred to here. A call enters the guarded wrapper
 * first and then the routine, and missing arguments come back as sentences the model can read.
 * Definitions and routines are joined by position, so the order in sharedTools must match the
 * indexes in buildAgentTools.
 */
#include "core/local_ai/use_cases/agent_skills/agent_tool.h"

#include "core/app_root/account_session.h"
#include "core/local_ai/iot_command_service.h"
#include "core/local_ai/use_cases/agent_skills/expression_parser.h"
#include "core/local_ai/use_cases/agent_skills/web_tools.h"
#include "core/local_ai/use_cases/running_system.h"

#include <QDebug>

#include <initializer_list>
#include <string>
#include <utility>

namespace agentskills {

namespace {

// Also the answer when there is no account session, or when the service goes away during a load.
const char* const kNoDevices = "I could not find any devices on your account.";

// One schema property; a non-empty choices becomes its "enum". An initializer_list does not own
// its elements, so a Param should live no longer than the schema() call it is written in.
struct Param {
  const char* name;
  const char* description;
  std::initializer_list<const char*> choices = {};
};

// Each property is declared a string. {"action", "...", {"on", "off"}} becomes "action": {"type":
// "string", "enum": ["on", "off"], "description": "..."}; the keys are inserted in the order that
// Tool::parameters promises.
OrderedJson schema(std::initializer_list<Param> params, std::initializer_list<const char*> required) {
  OrderedJson properties = OrderedJson::object();
  for (const Param& p : params) {
    OrderedJson property = OrderedJson::object();
    property["type"] = "string";
    if (p.choices.size() > 0) {
      OrderedJson choices = OrderedJson::array();
      for (const char* c : p.choices) choices.push_back(c);
      property["enum"] = choices;
    }
    property["description"] = p.description;
    properties[p.name] = property;
  }
  OrderedJson out = OrderedJson::object();
  out["type"] = "object";
  out["properties"] = properties;
  // Left out rather than written as an empty list, as for get_current_time, whose one parameter is
  // optional.
  if (required.size() > 0) {
    OrderedJson list = OrderedJson::array();
    for (const char* r : required) list.push_back(r);
    out["required"] = list;
  }
  return out;
}

// Read as UTF-8 because the descriptions hold characters beyond ASCII, such as the long dash.
Tool tool(const char* name, const char* description, OrderedJson parameters) {
  return Tool{QString::fromUtf8(name), QString::fromUtf8(description), std::move(parameters)};
}

// Null without an account session, so callers check it. The pointer is borrowed from the session:
// code that uses it again after a co_await needs a QPointer, as in listDevicesRoutine.
IotCommandService* iot() {
  AccountSession* session = AccountSession::currentIfAny();
  return session ? &session->get<IotCommandService>() : nullptr;
}

QCoro::Task<QString> listDevicesRoutine(OrderedJson) {
  IotCommandService* service = iot();
  if (!service) co_return QString::fromLatin1(kNoDevices);
  // The session can end while the devices load and take the service with it. The guard then reads
  // null, and the raw pointer is not used again after the await.
  const QPointer<IotCommandService> guard(service);
  co_await service->loadDevices(false);
  if (!guard) co_return QString::fromLatin1(kNoDevices);
  co_return guard->describeDevices();
}

QCoro::Task<QString> controlDeviceRoutine(OrderedJson args) {
  const std::optional<QString> device = coerceArg(args, "device");
  if (!device) co_return QStringLiteral("Error: device is required.");
  // A missing action becomes an empty text, which is in neither word list, so it ends in the same
  // error as an unknown word. Lower-casing lets "ON" and "Turn_Off" match.
  const QString action = coerceArg(args, "action").value_or(QString()).toLower();
  static const QStringList onWords{"on", "true", "enable", "turn_on", "activate"};
  static const QStringList offWords{"off", "false", "disable", "turn_off", "deactivate"};
  bool on = false;
  // Only an exact word from a list decides; anything else is refused before the service is asked,
  // so an unclear request switches nothing.
  if (onWords.contains(action)) on = true;
  else if (!offWords.contains(action)) co_return QStringLiteral("Error: action must be \"on\" or \"off\".");
  IotCommandService* service = iot();
  if (!service) co_return QString::fromLatin1(kNoDevices);
  const QString name = *device;
  const IotCommandResult result = co_await service->controlByName(name, on);
  co_return result.spoken;
}

QCoro::Task<QString> deviceStatusRoutine(OrderedJson args) {
  const std::optional<QString> device = coerceArg(args, "device");
  // Without a name the question is taken to be about all devices, so the device list is the answer
  // instead of an error, although the schema marks the argument as required.
  if (!device) {
    const QString listed = co_await listDevicesRoutine(args);
    co_return listed;
  }
  IotCommandService* service = iot();
  if (!service) co_return QString::fromLatin1(kNoDevices);
  const QString name = *device;
  const IotCommandResult result = co_await service->statusByName(name);
  co_return result.spoken;
}

QCoro::Task<QString> calculatorRoutine(OrderedJson args) {
  const std::optional<QString> expression = coerceArg(args, "expression");
  if (!expression) co_return QStringLiteral("Error: expression is required.");
  try {
    const CalcValue value = evaluateExpression(*expression);
    // The expression is repeated in the answer: "7/2" gives "7/2 = 3.5", and "4/2" gives "4/2 =
    // 2.0" because division yields a decimal.
    co_return *expression + QStringLiteral(" = ") + value.toString();
  } catch (const FormatException& e) {
    // Handled ahead of std::exception so that the reason comes from the exception's own toString()
    // and not from what().
    co_return QStringLiteral("Error evaluating \"") + *expression + QStringLiteral("\": ") + e.toString();
  } catch (const std::exception& e) {
    co_return QStringLiteral("Error evaluating \"") + *expression + QStringLiteral("\": ") + QString::fromUtf8(e.what());
  }
}

QCoro::Task<QString> deviceInfoRoutine(OrderedJson) {
  QString app = QStringLiteral("?");
  // A label that cannot be read costs only its own part of the answer: app stays "?" and the rest
  // is still reported.
  try {
    app = RunningSystem::appLabel();
  } catch (const std::exception& e) {
    qDebug().noquote() << "[agent] package information unreadable:" << e.what();
  }
  co_return QStringLiteral("OS: ") + RunningSystem::osName() + u' ' + RunningSystem::osVersion() + QStringLiteral(". Locale: ") +
      RunningSystem::localeTag() + QStringLiteral(". App: ") + app + u'.';
}

// The definitions, built once; the two without parameters are built anew.
const QList<Tool>& sharedTools() {
  // The model chooses a tool by these texts, so rewording one can change which tool it picks;
  // search_google_maps and get_directions name each other to keep places and routes apart.
  // Positions count from 0 (control_device) to 10 (get_weather), and inserting or moving an entry
  // means renumbering the indexes in buildAgentTools.
  static const QList<Tool> tools{
      tool("control_device",
           "Turn one of the user's Halvix smart-home devices on or off (smart plugs, power strips, lights, IR appliances like the AC or "
           "TV). Use for ANY request to turn, switch, power, enable, disable, or activate a device by name — e.g. \"turn on the living "
           "room lamp\", \"switch off the heater\", \"kill the porch light\". Pass device=\"everything\" to control all devices at once.",
           schema({{"device",
                    "Name of the device or socket to control, as the user said it — e.g. \"living room lamp\", \"kitchen plug\". Use "
                    "\"everything\" for all devices."},
                   {"action", "Whether to turn the device on or off.", {"on", "off"}}},
                  {"device", "action"})),
      tool("get_device_status",
           "Report whether one of the user's Halvix smart-home devices is currently on or off, WITHOUT changing it. Use for status "
           "questions like \"is the kitchen plug on?\", \"what's the state of the heater?\", \"did I leave the iron on?\".",
           schema({{"device", "Name of the device or socket to check."}}, {"device"})),
      tool("search_google",
           "Search Google for the given query. Opens the result page in the user's default browser. Use for general web research, facts, "
           "news, definitions.",
           schema({{"query", "Search query."}}, {"query"})),
      tool("search_google_maps",
           "Show a place on a map. Use this for ANY request to \"show\", \"find\", \"locate\", \"where is\", or \"look up\" a place, "
           "address, postcode, business, restaurant, shop, ATM, or landmark on a map. Examples that pick this tool: \"show London on the "
           "map\", \"find NN2 7LP on the map\", \"where is the Eiffel Tower\". Do NOT use get_directions for these — only use "
           "get_directions when the user explicitly asks for a route from A to B.",
           schema({{"query",
                    "Place to show on the map, as a single string — e.g. \"London\", \"NN2 7LP\", \"Eiffel Tower\", \"pizza near Shibuya "
                    "station\"."}},
                  {"query"})),
      tool("get_directions",
           "Show driving / walking / transit directions between two specific places. Use ONLY when the user asks for a ROUTE from A to B "
           "(e.g. \"how do I get from X to Y\", \"directions from X to Y\"). Do NOT use this just to show a single place on the map — "
           "that is search_google_maps.",
           schema({{"destination", "Destination address or place name."},
                   {"origin", "Origin address or place name. Optional — defaults to the user's current location."},
                   {"mode", "Travel mode. Defaults to driving.", {"driving", "walking", "bicycling", "transit"}}},
                  {"destination"})),
      tool("search_youtube", "Search YouTube. Opens the search results page in the browser.",
           schema({{"query", "Search query."}}, {"query"})),
      tool("open_website", "Open a URL in the user's default browser. Use only when the user explicitly mentions a website to open.",
           schema({{"url", "Full URL including https:// scheme."}}, {"url"})),
      tool("compose_email",
           "Open the user's email client with a pre-filled message. Use when the user asks to draft / send an email.",
           schema({{"to", "Recipient email."}, {"subject", "Subject line."}, {"body", "Message body."}}, {"to"})),
      tool("get_current_time", "Get the current local time. Returns the device clock plus the system timezone.",
           schema({{"city",
                    "City name. Optional — when supplied the response also includes the time at that city via timezone lookup."}},
                  {})),
      tool("calculator",
           "Evaluate a basic arithmetic expression. Supports + - * / % () and decimal numbers. Use for any math the user asks.",
           schema({{"expression", "Arithmetic expression in standard infix notation, e.g. \"(12 * 7) + 3.5\"."}}, {"expression"})),
      tool("get_weather",
           "Look up current weather for a city via Open-Meteo (free, no API key). Returns temperature, conditions, wind speed.",
           schema({{"city", "City name, e.g. \"London\" or \"Tokyo\"."},
                   {"unit", "Temperature unit. Defaults to celsius.", {"celsius", "fahrenheit"}}},
                  {"city"})),
  };
  return tools;
}

// schema({}, {}) gives an object with empty "properties" and no "required" key.
Tool listDevicesTool() {
  return tool("list_devices",
              "List the Halvix smart-home devices the user can control. Use when the user asks \"what can I control?\" or \"what devices "
              "do I have?\".",
              schema({}, {}));
}

Tool deviceInfoTool() {
  return tool("get_device_info",
              "Return the device operating system, version, locale, and app version. Use when the user asks about their device.",
              schema({}, {}));
}

// Whatever a routine meets ends in a sentence for the model. The routine
// is held by the coroutine itself, not by a lambda that may go first.
QCoro::Task<QString> runGuarded(ToolRoutine routine, OrderedJson args) {
  try {
    // Awaited inside the try: handing the routine's task back unawaited would let its exception
    // pass these handlers by.
    const QString answer = co_await routine(std::move(args));
    co_return answer;
  } catch (const std::exception& e) {
    co_return QStringLiteral("Error: ") + QString::fromUtf8(e.what());
  } catch (...) {
    // Reached by thrown values not derived from std::exception, which offer no text to quote.
    co_return QStringLiteral("Error: the tool failed.");
  }
}

// Each call copies the routine into its own coroutine, so one tool can be called repeatedly, even
// while an earlier call is still waiting.
ToolRoutine guarded(ToolRoutine routine) {
  return [routine](OrderedJson args) { return runGuarded(routine, std::move(args)); };
}

}  // namespace

QList<ToolImpl> buildAgentTools() {
  // The order here is the one callers see and differs from sharedTools: list_devices comes third
  // and get_device_info last, so shared[2] lands in fourth place. Pairing a definition with the
  // wrong routine would still compile, so check each index against the list.
  const QList<Tool>& shared = sharedTools();
  QList<ToolImpl> tools{
      {shared[0], controlDeviceRoutine},
      {shared[1], deviceStatusRoutine},
      {listDevicesTool(), listDevicesRoutine},
      {shared[2], searchGoogle},
      {shared[3], searchGoogleMaps},
      {shared[4], getDirections},
      {shared[5], searchYoutube},
      {shared[6], openWebsite},
      {shared[7], composeEmail},
      {shared[8], getCurrentTime},
      {shared[9], calculatorRoutine},
      {shared[10], getWeather},
      {deviceInfoTool(), deviceInfoRoutine},
  };
  // Wrapping all entries in this one loop means a newly added tool gets the exception handling
  // without asking for it.
  for (ToolImpl& impl : tools) impl.execute = guarded(std::move(impl.execute));
  return tools;
}

}  // namespace agentskills
