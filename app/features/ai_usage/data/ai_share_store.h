#pragma once

// The grants of the signed-in user, in one preference. Nothing is kept in
// memory: every call reads the preference. Grants that could not be read are
// copied aside ("<key>.bad-<time>") before a save replaces them.

#include "features/ai_usage/domain/ai_share_grant.h"

#include <QString>

#include <stdexcept>

class Preferences;

// A grant list that could not be written; the stored one is unchanged.
class AiShareStoreError : public std::runtime_error {
public:
  AiShareStoreError() : std::runtime_error("the grant list could not be written") {}
};

class AiShareStore {
public:
  static constexpr const char* grantsKey = "ai_share_grants_v1";

  AiShareStore(Preferences& prefs, const QString& userId);
  // The signed-in user's grants in the profile's preferences.
  static AiShareStore forCurrentUser();

  QString storageKey() const { return m_key; }
  AiSharePolicy load() const;
  // Throws AiShareStoreError when the write failed.
  void save(const AiSharePolicy& policy);
  // Each answers the stored list; an edited grant moves to the end.
  AiSharePolicy upsert(const AiShareGrant& grant);
  AiSharePolicy setStatus(const QString& id, AiShareStatus status);
  AiSharePolicy remove(const QString& id);

private:
  Preferences* m_prefs;
  QString m_key;
};
