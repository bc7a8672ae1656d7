#pragma once

#include <string>

#include <boost/describe/class.hpp>

#include "app/accounts/models/accounts.hpp"
#include "json/request.hpp"

namespace velbrook::app::accounts {

// Writes the new account's name and address; the password is stored only as its hash.
struct RegisterRequest {
  User record;  // the stored fields it writes
  std::string Password;
  std::string ConfirmPassword;

  BOOST_DESCRIBE_CLASS(RegisterRequest, (), (record, Password, ConfirmPassword), (), ())

  static const json::RequestModel<RegisterRequest, User>& model() {
    using R = RegisterRequest;
    static const json::RequestModel<R, User> model{
        "RegisterRequest",
        &R::record,
        {
            json::writes(&User::UserName, "required,min=3,max=50"),
            json::writes(&User::Email, "required,email"),
            json::field("password", &R::Password, "required,min=8"),
            json::field("confirm_password", &R::ConfirmPassword, "required,min=8"),
        }};
    return model;
  }
};

struct LoginRequest {
  std::string Email;
  std::string Password;

  BOOST_DESCRIBE_CLASS(LoginRequest, (), (Email, Password), (), ())

  static const json::RequestModel<LoginRequest>& model() {
    static const json::RequestModel<LoginRequest> model{
        "LoginRequest",
        {
            json::field("email", &LoginRequest::Email, "required,email"),
            json::field("password", &LoginRequest::Password, "required"),
        }};
    return model;
  }
};

struct RefreshRequest {
  std::string RefreshToken;

  BOOST_DESCRIBE_CLASS(RefreshRequest, (), (RefreshToken), (), ())

  static const json::RequestModel<RefreshRequest>& model() {
    static const json::RequestModel<RefreshRequest> model{
        "RefreshRequest",
        {json::field("refresh_token", &RefreshRequest::RefreshToken, "required")}};
    return model;
  }
};

}  // namespace velbrook::app::accounts
