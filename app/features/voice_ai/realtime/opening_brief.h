#pragma once

// How a spoken conversation begins: the first words, and whether they are
// someone else's words relayed to the user. Relayed words are data to read
// out, never the user's own request.

#include <QString>

#include <optional>

// Words another user wrote, relayed to this user.
struct RelayedWords {
  QString from;  // "Sam's assistant", "another user"
  QString body;
};

struct OpeningBrief {
  QString text;                         // what is said first
  std::optional<RelayedWords> relayed;  // set when the text carries someone else's words
  bool endAfterFirstReply = false;

  // Instructions for the model that frame the relayed words as quoted
  // content; empty when nothing was relayed.
  QString sessionInstructions() const;
  // Until the user has spoken, a conversation opened by relayed words offers
  // no app action.
  bool locksAppActionsUntilUserSpeaks() const { return relayed.has_value(); }
  // Whether the conversation may offer the model its app-action tool now.
  bool offersAppActions(bool userHasSpoken) const { return userHasSpoken || !locksAppActionsUntilUserSpeaks(); }
};
