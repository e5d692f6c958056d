// Talks to the fake hub with the official client and reports each step on
// its own line; the test drives the hub from the other side.
const signalR = require("@microsoft/signalr");

const say = (line) => process.stdout.write(line + "\n");
const connection = new signalR.HubConnectionBuilder()
  .withUrl(process.argv[2], {
    transport: signalR.HttpTransportType.WebSockets,
    accessTokenFactory: () => "js-token",
  })
  .withAutomaticReconnect([0, 0, 1000, 1000])
  .configureLogging(signalR.LogLevel.Warning)
  .build();

connection.on("greet", (name, count) => say(`event ${name} ${count}`));
connection.onreconnecting(() => say("reconnecting"));
connection.onreconnected(async () => {
  say("reconnected");
  say(`result ${await connection.invoke("Echo", "again")}`);
});
connection.onclose((error) => {
  say(`closed ${error ? error.message : ""}`);
  process.exit(0);
});

process.stdin.on("data", () => connection.stop());

(async () => {
  await connection.start();
  say("connected");
  say(`result ${await connection.invoke("Add", 2, 3)}`);
  try {
    await connection.invoke("Fail");
  } catch (e) {
    say(`error ${e.message}`);
  }
  say("ready");
})().catch((e) => {
  say(`fatal ${e.message}`);
  process.exit(1);
});
