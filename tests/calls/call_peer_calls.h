#pragma once

// call_peer_node's other mode: a whole call manager (see call_peer_calls.cpp).

#include <QCommandLineParser>
#include <QCoreApplication>

int runCallsNode(QCoreApplication& app, const QCommandLineParser& parser);
