#pragma once

#include <string>

#include "json/request.hpp"

namespace velbrook::app::accounts {

struct RegisterRequest {
  std::string UserName;
  std::string Email;
  std::string Password;
  std::string ConfirmPassword;

  static const json::RequestModel<RegisterRequest>& model() {
    static const json::RequestModel<RegisterRequest> model{
        "RegisterRequest",
        {
            json::field("username", "UserName", &RegisterRequest::UserName,
                        "required,min=3,max=50"),
            json::field("email", "Email", &RegisterRequest::Email, "required,email"),
            json::field("password", "Password", &RegisterRequest::Password, "required,min=8"),
            json::field("confirm_password", "ConfirmPassword", &RegisterRequest::ConfirmPassword,
                        "required,min=8"),
        }};
    return model;
  }
};

struct LoginRequest {
  std::string Email;
  std::string Password;

  static const json::RequestModel<LoginRequest>& model() {
    static const json::RequestModel<LoginRequest> model{
        "LoginRequest",
        {
            json::field("email", "Email", &LoginRequest::Email, "required,email"),
            json::field("password", "Password", &LoginRequest::Password, "required"),
        }};
    return model;
  }
};

struct RefreshRequest {
  std::string RefreshToken;

  static const json::RequestModel<RefreshRequest>& model() {
    static const json::RequestModel<RefreshRequest> model{
        "RefreshRequest",
        {json::field("refresh_token", "RefreshToken", &RefreshRequest::RefreshToken, "required")}};
    return model;
  }
};

}  // namespace velbrook::app::accounts
