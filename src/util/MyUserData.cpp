/*
 * Stores the user's form fields under fixed keys in the platform settings store: each save writes
 * one string under its key, and the matching getter reads it back through the same key, returning
 * whatever the store gives for it.
 */
#include "util/MyUserData.h"

#include "platform/Platform.h"

namespace {
void save(const char* key, const std::string& value) {
    platform::current().settings->setString(key, value);
}
std::optional<std::string> read(const char* key) {
    return platform::current().settings->string(key);
}
} // namespace

void MyUserData::saveUserName(const std::string& name) {
    save(kNameKey, name);
}
std::optional<std::string> MyUserData::getUserName() {
    return read(kNameKey);
}
void MyUserData::saveUserSurName(const std::string& surname) {
    save(kSurnameKey, surname);
}
std::optional<std::string> MyUserData::getUserSurName() {
    return read(kSurnameKey);
}
void MyUserData::saveUserEmail(const std::string& email) {
    save(kEmailKey, email);
}
std::optional<std::string> MyUserData::getUserEmail() {
    return read(kEmailKey);
}
void MyUserData::saveUserCF(const std::string& fiscalCode) {
    save(kFiscalCodeKey, fiscalCode);
}
std::optional<std::string> MyUserData::getUserCF() {
    return read(kFiscalCodeKey);
}
