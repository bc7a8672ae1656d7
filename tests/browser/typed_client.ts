// A front end's typed requests to three operations (a page of products, a sign-in, adding to the
// cart), written against the types that openapi-typescript generates from /openapi.json. It is
// only compiled: a change of the document that breaks its keys or types stops the compilation.
import type { components, paths } from "./velbrook-api";

type Json<Answer> = Answer extends { content: { "application/json": infer Body } } ? Body : never;

type ListProducts = paths["/api/v1/shop/products"]["get"];
type ProductQuery = NonNullable<ListProducts["parameters"]["query"]>;
type Product = components["schemas"]["Product"];

type Login = paths["/api/v1/auth/login"]["post"];
type Credentials = Login["requestBody"]["content"]["application/json"];

type AddToCart = paths["/api/v1/shop/cart/items"]["post"];
type CartLine = AddToCart["requestBody"]["content"]["application/json"];

async function call<Body>(base: string, path: string, init: RequestInit = {}): Promise<Body> {
  const answer = await fetch(base + path, {
    ...init,
    headers: { "Content-Type": "application/json", ...init.headers },
  });
  if (!answer.ok) {
    const failure: Json<ListProducts["responses"][400]> = await answer.json();
    throw new Error(`${path}: ${answer.status} ${failure.error}`);
  }
  return (await answer.json()) as Body;
}

export async function listProducts(base: string, query: ProductQuery) {
  const search = new URLSearchParams();
  for (const [key, value] of Object.entries(query)) {
    if (value !== undefined) search.set(key, String(value));
  }
  return call<Json<ListProducts["responses"][200]>>(base, `/api/v1/shop/products?${search}`);
}

export async function login(base: string, credentials: Credentials) {
  return call<Json<Login["responses"][200]>>(base, "/api/v1/auth/login", {
    method: "POST",
    body: JSON.stringify(credentials),
  });
}

export async function addToCart(base: string, accessToken: string, line: CartLine) {
  return call<Json<AddToCart["responses"][201]>>(base, "/api/v1/shop/cart/items", {
    method: "POST",
    headers: { Authorization: `Bearer ${accessToken}` },
    body: JSON.stringify(line),
  });
}

// What a page does with the answers: the compiler checks every key and type used here.
export async function buyTheCheapest(base: string): Promise<string> {
  const tokens = await login(base, { email: "shopper@example.com", password: "password123" });
  const page = await listProducts(base, { limit: 24, offset: 0, sort: "price", price_min: 1 });
  const cheapest: Product | undefined = page[0];
  if (!cheapest) return "nothing for sale";
  const price: number = cheapest.price;
  const categories: string[] = (cheapest.categories ?? []).map((category) => category.title);
  const line = await addToCart(base, tokens.access_token, { product_id: cheapest.ID, quantity: 1 });
  const quantity: number = line.quantity;
  const refresh: string = tokens.refresh_token;
  return `${cheapest.title} at ${price} (${categories.join(", ")}): ${quantity} in the cart, ` +
         `${tokens.token_type} ${refresh.length}`;
}
