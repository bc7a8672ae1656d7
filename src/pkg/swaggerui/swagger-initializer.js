// Starts the UI on this service's document. The token from the authorisation dialog is kept
// across reloads and sent as "Bearer <token>", whether or not it was pasted with the prefix.
window.onload = function () {
  window.ui = SwaggerUIBundle({
    url: "doc.json",
    dom_id: '#swagger-ui',
    validatorUrl: null,
    persistAuthorization: true,
    presets: [SwaggerUIBundle.presets.apis, SwaggerUIStandalonePreset],
    plugins: [SwaggerUIBundle.plugins.DownloadUrl],
    layout: "StandaloneLayout",
    docExpansion: "list",
    deepLinking: true,
    defaultModelsExpandDepth: 1,
    requestInterceptor: function (request) {
      var headers = request.headers || {};
      var value = headers.Authorization || headers.authorization;
      if (typeof value === "string") {
        var token = value.trim();
        if (token !== "" && !/^bearer\s/i.test(token)) {
          delete headers.authorization;
          headers.Authorization = "Bearer " + token;
        }
      }
      return request;
    }
  });
};
