#pragma once

#include <optional>
#include <string>

// The user's own form data (name, surname, e-mail, fiscal code), kept in the settings store so
// that the mail forms can fill their fields again. Each save reaches the disk before it returns;
// a read gives nullopt when nothing was saved.
class MyUserData {
public:
    MyUserData() = delete;

    static void saveUserName(const std::string& name);
    static std::optional<std::string> getUserName();
    static void saveUserSurName(const std::string& surname);
    static std::optional<std::string> getUserSurName();
    static void saveUserEmail(const std::string& email);
    static std::optional<std::string> getUserEmail();
    static void saveUserCF(const std::string& fiscalCode);
    static std::optional<std::string> getUserCF();

    static constexpr const char* kNameKey = "KEY_USERDATA_NAME";
    static constexpr const char* kSurnameKey = "KEY_USERDATA_SURNAME";
    static constexpr const char* kEmailKey = "KEY_USERDATA_EMAIL";
    static constexpr const char* kFiscalCodeKey = "KEY_USERDATA_CF";
};
